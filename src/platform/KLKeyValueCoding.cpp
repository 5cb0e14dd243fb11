/*
 * Reads and writes properties by key or dotted path through the class description of each object.
 * valueForKeyPath reads the first key and hands the rest to valueOfPath, which carries on in the
 * object found or, for a list, in each element, so the walk recurses one key at a time. Key texts
 * are interned: store makes the kept text share its characters with the described key, which lets
 * find and internedKey recognise a key by address before comparing characters. The interning
 * tables are static and unlocked, so keys must be interned on one thread.
 */
#include "KLObservable.h"

#include "KLLog.h"
#include "KLVariant.h"

#include <algorithm>
#include <array>
#include <unordered_set>

// Key-value coding: values by key and key path, collection operators, the
// class descriptions and the keys they keep.

namespace {

// Whole numbers are summed apart from reals so that they stay exact: 2 and 3 give the integer 5,
// while 2, 3 and 0.5 give the double 5.5. Values that are not numbers are skipped, and an empty
// list gives 0.
QVariant sumOf(const QVariantList& values) {
  qint64 whole = 0;
  double real = 0;
  bool anyReal = false;
  for (const QVariant& value : values) {
    const KLNumberKind kind = KLNumberKindOf(value);
    if (kind == KLNumberKind::None) continue;
    if (kind == KLNumberKind::Real) {
      anyReal = true;
      real += value.toDouble();
    } else {
      whole += value.toLongLong();
    }
  }
  if (anyReal) return QVariant(real + static_cast<double>(whole));
  return QVariant(whole);
}

// Keeps the first of equal values in their original order and drops invalid ones. Strings go
// through a hash set because the search used for other types scans the whole result for each
// value.
QVariantList distinctOf(const QVariantList& values) {
  QVariantList distinct;
  QSet<QString> seenStrings;
  for (const QVariant& value : values) {
    if (!value.isValid()) continue;
    if (value.metaType() == QMetaType::fromType<QString>()) {
      const QString text = value.toString();
      if (seenStrings.contains(text)) continue;
      seenStrings.insert(text);
      distinct.append(value);
    } else if (!distinct.contains(value)) {
      distinct.append(value);
    }
  }
  return distinct;
}

QVariant valueOfPath(const QVariant& value, QStringView rest);

QVariant valueOfListPath(const KLObjectList& list, QStringView rest) {
  // The operator ends at the first dot, and what follows is read from each element:
  // "@sum.notes.@count" on two scenes with 2 and 3 notes adds the counts to 5. "@count" needs no
  // element values, so it returns before they are read.
  if (rest.startsWith(QLatin1Char('@'))) {
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    const QStringView op = dot < 0 ? rest : rest.left(dot);
    const QStringView path = dot < 0 ? QStringView() : rest.mid(dot + 1);
    if (op == u"@count") return QVariant(static_cast<qint64>(list.size()));
    QVariantList values;
    values.reserve(list.size());
    for (const KLObjectPtr& element : list) values.append(element ? element->valueForKeyPath(path) : QVariant());
    if (op == u"@sum") return sumOf(values);
    if (op == u"@distinctUnionOfObjects") return distinctOf(values);
    KLLog(QStringLiteral("KLObservable valueForKeyPath: unknown collection operator %1").arg(op));
    return {};
  }
  // One entry per element, with an invalid value for a null element, so positions match the list.
  // Lists met further down the path stay nested and are not flattened.
  QVariantList values;
  values.reserve(list.size());
  for (const KLObjectPtr& element : list) values.append(element ? element->valueForKeyPath(rest) : QVariant());
  return values;
}

QVariant valueOfPath(const QVariant& value, QStringView rest) {
  if (value.metaType() == QMetaType::fromType<KLObjectPtr>()) {
    const KLObjectPtr object = value.value<KLObjectPtr>();
    return object ? object->valueForKeyPath(rest) : QVariant();
  }
  if (value.metaType() == QMetaType::fromType<KLObjectList>()) return valueOfListPath(value.value<KLObjectList>(), rest);
  return {};
}

}  // namespace

// Class description

void KLClassDescription::reindex() {
  // Entries point at the characters and properties held in properties_, so the index is rebuilt
  // whole after a change. Beyond kIndexedProperties it stays empty, which sends find to
  // properties_ itself.
  index_.clear();
  byAddress_.fill(0);
  if (properties_.size() > kIndexedProperties) return;
  for (const auto& [key, property] : properties_) {
    index_.push_back({key.constData(), key.size(), &property});
    std::size_t slot = KLAddressSlot(key.constData(), kAddressBits);
    while (byAddress_[slot] != 0) slot = (slot + 1) % kAddressSlots;
    // Slots hold the position plus one, as 0 marks a free slot: the first entry is stored as 1. At
    // least one slot must stay free, or the probing here and in find would not end, and the count
    // must fit in 8 bits.
    byAddress_[slot] = static_cast<std::uint8_t>(index_.size());
  }
}

const KLClassDescription::Property* KLClassDescription::find(QStringView key) const {
  if (!index_.empty()) {
    // The same text first (setters pass the keys the class was described
    // with), found by its address, then the same characters.
    for (std::size_t slot = KLAddressSlot(key.data(), kAddressBits); byAddress_[slot] != 0; slot = (slot + 1) % kAddressSlots) {
      const IndexEntry& entry = index_[byAddress_[slot] - 1u];
      // The address alone is not enough: a view of the first key of "note.title" starts at the
      // same address as the whole path.
      if (entry.data == key.data() && entry.size == key.size()) return entry.property;
    }
    for (const IndexEntry& entry : index_)
      if (entry.size == key.size() && QStringView(entry.data, entry.size) == key) return entry.property;
    return nullptr;
  }
  const auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

// Follows dependencies through to the end, using just the first key of each path. If "label"
// depends on "note.title", asking for "label" gives "label" and "note". Skipping keys already in
// the set also ends cycles.
QSet<QString> KLClassDescription::keysAffecting(const QStringList& keyPaths) const {
  QSet<QString> keys;
  QStringList pending = keyPaths;
  while (!pending.isEmpty()) {
    const QString path = pending.takeLast();
    const QString key = path.section(QLatin1Char('.'), 0, 0);
    if (key.isEmpty() || keys.contains(key)) continue;
    keys.insert(key);
    if (const Property* property = find(key)) pending.append(property->affectingKeyPaths);
  }
  return keys;
}

QStringList KLClassDescription::keys() const {
  QStringList result;
  for (const auto& [key, property] : properties_) result.append(key);
  result.sort();
  return result;
}

namespace {

// Kept keys found again by the address of the characters a caller passes,
// when those are the kept text's own: a setter passes the very text its class
// was described with at every change. A kept text holds its characters, so
// an address found here cannot have been reused for another text.
struct KeyAtAddress {
  const QChar* data = nullptr;
  qsizetype size = 0;
  const QString* kept = nullptr;
};
constexpr int kKeyAddressBits = 6;
constexpr std::size_t kKeyAddressSlots = std::size_t{1} << kKeyAddressBits;
std::array<KeyAtAddress, kKeyAddressSlots>& keysAtAddresses() {
  static std::array<KeyAtAddress, kKeyAddressSlots> table{};
  return table;
}
// One slot per hash with no probing: a colliding key overwrites the entry, which costs the other
// key a slower search but no wrong answer.
KeyAtAddress& keyAtAddress(const QChar* data) {
  return keysAtAddresses()[KLAddressSlot(data, kKeyAddressBits)];
}

}  // namespace

const QString& KLObservable::internedKey(QStringView key) {
  KeyAtAddress& atAddress = keyAtAddress(key.data());
  if (atAddress.data == key.data() && atAddress.size == key.size() && atAddress.kept) return *atAddress.kept;
  // Most recently used first: a batch changes the same few keys over and
  // over, so the search usually ends at the first entry or two.
  static std::unordered_set<QString> kept;
  // These pointers stay valid because an unordered_set doesn't move its elements when it grows and
  // nothing is erased from it.
  static std::vector<const QString*> recent;
  const QString* found = nullptr;
  for (std::size_t i = 0; i < recent.size(); ++i) {
    const QString* known = recent[i];
    if (known->size() != key.size() || (known->constData() != key.data() && *known != key)) continue;
    // A hit moves up one place, not straight to the front: a key found at index 3 goes to 2.
    if (i > 0) std::swap(recent[i], recent[i - 1]);
    found = known;
    break;
  }
  if (!found) {
    found = &*kept.insert(key.toString()).first;
    if (recent.size() < 64) {
      recent.push_back(found);
    } else {
      // The key pushed out of the last place remains in the set, so a later insert finds the same
      // text again.
      recent.back() = found;
    }
  }
  // Remembered only if the characters are the kept text's own; a caller's buffer could be freed
  // and its address reused for another key.
  if (found->constData() == key.data()) atAddress = {key.data(), key.size(), found};
  return *found;
}

const QString& KLObservable::adoptKey(const QString& key) {
  const QString& kept = internedKey(key);
  // Equal texts: the set's order and hashes are unchanged, and texts that
  // held the old data keep it alive themselves. The kept text's old address
  // no longer finds it.
  if (kept.constData() != key.constData()) {
    for (KeyAtAddress& atAddress : keysAtAddresses())
      if (atAddress.kept == &kept) atAddress = {};
    const_cast<QString&>(kept) = key;
  }
  return kept;
}

void KLClassDescription::store(const QString& key, Property property) {
  // Adopted first so that the interned text and the key stored below share one address.
  KLObservable::adoptKey(key);
  properties_.insert_or_assign(key, std::move(property));
  reindex();
}

// Tries addresses over the whole list before comparing characters, since interned keys usually
// match by address; the second pass serves views of other texts.
bool KLObserver::KeyList::contains(QStringView key) const {
  for (const QString* known : keys_)
    if (known->constData() == key.data() && known->size() == key.size()) return true;
  for (const QString* known : keys_)
    if (*known == key) return true;
  return false;
}

void KLObserver::KeyList::add(QStringView key) { addInterned(KLObservable::internedKey(key)); }

const KLClassDescription& KLObservable::classDescription() const {
  static const KLClassDescription empty;
  return empty;
}

QVariant KLObservable::valueForKey(QStringView key) const {
  const auto* property = classDescription().find(key);
  if (!property) {
    KLLog(QStringLiteral("KLObservable valueForKey: unknown key %1").arg(key));
    return {};
  }
  return property->get(*this);
}

void KLObservable::setValueForKey(const QVariant& value, QStringView key) {
  const auto* property = classDescription().find(key);
  if (!property || !property->set) {
    KLLog(QStringLiteral("KLObservable setValueForKey: %1 key %2").arg(property ? "read-only" : "unknown", key));
    return;
  }
  property->set(*this, value);
}

QVariant KLObservable::valueForKeyPath(QStringView keyPath) const {
  const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
  if (dot < 0) return valueForKey(keyPath);
  return valueOfPath(valueForKey(keyPath.left(dot)), keyPath.mid(dot + 1));
}

void KLObservable::setValueForKeyPath(const QVariant& value, QStringView keyPath) {
  // Splits at the last dot, as everything before it names the object to change: "a.b.c" sets "c"
  // on the object at "a.b". If that is null or a list, nothing is set.
  const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) {
    setValueForKey(value, keyPath);
    return;
  }
  const QVariant holder = valueForKeyPath(keyPath.left(dot));
  if (const KLObjectPtr object = holder.value<KLObjectPtr>()) object->setValueForKey(value, keyPath.mid(dot + 1));
}

void KLObservable::insertObjectsForKey(const KLObjectList& objects, const QList<qsizetype>& indexes, QStringView key) {
  const auto* property = classDescription().find(key);
  if (property && property->insertAt) {
    property->insertAt(*this, objects, indexes);
    return;
  }
  // Without its own insertAt, the property is read, changed as a copy and set whole. Indexes apply
  // one after another: x and y both at 1 in [a, b] give [a, y, x, b].
  KLObjectList list = valueForKey(key).value<KLObjectList>();
  for (qsizetype i = 0; i < objects.size() && i < indexes.size(); ++i)
    list.insert(std::clamp<qsizetype>(indexes[i], 0, list.size()), objects[i]);
  setValueForKey(QVariant::fromValue(list), key);
}

void KLObservable::removeObjectsForKey(const QList<qsizetype>& indexes, QStringView key) {
  const auto* property = classDescription().find(key);
  if (property && property->removeAt) {
    property->removeAt(*this, indexes);
    return;
  }
  KLObjectList list = valueForKey(key).value<KLObjectList>();
  QList<qsizetype> sorted = indexes;
  // Highest first, so a removal doesn't shift the indexes still to come: 1 and 3 in [a, b, c, d]
  // take d, then b.
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  for (const qsizetype index : sorted)
    if (index >= 0 && index < list.size()) list.removeAt(index);
  setValueForKey(QVariant::fromValue(list), key);
}

bool KLObservable::validateValue(QVariant&, QStringView, KLError*) const { return true; }

// No key has a folded text by default, so callers must expect null.
const QString* KLObservable::foldedTextForKey(QStringView) const { return nullptr; }
