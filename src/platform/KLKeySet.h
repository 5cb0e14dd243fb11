#pragma once

// KLKeySet: a set of property keys asked "contains" once per change of every
// object in a batch. Keys of "*" notifications are shared texts
// (KLObservable::internedKey), so the answer for a key's text is kept and
// found again by the text's address; the set holds on to the texts it
// remembers, so an address cannot be reused for another key meanwhile.

#include <QSet>
#include <QString>

#include <utility>
#include <vector>

class KLKeySet {
 public:
  KLKeySet() = default;
  explicit KLKeySet(QSet<QString> keys) : keys_(std::move(keys)) {}

  bool contains(const QString& key) const {
    for (const auto& [known, answer] : remembered_)
      if (known.constData() == key.constData() && known.size() == key.size()) return answer;
    const bool answer = keys_.contains(key);
    if (remembered_.size() < kRemembered) remembered_.emplace_back(key, answer);
    return answer;
  }

 private:
  static constexpr std::size_t kRemembered = 32;
  QSet<QString> keys_;
  mutable std::vector<std::pair<QString, bool>> remembered_;
};
