// The platform layer against plain baselines, measured in the same run:
// - registering eight observations on each of N objects, against pushing the
//   same (observer, key) records into per-object vectors;
// - a set with one observer, against setting the field and calling the same
//   closure with the same change directly;
// - an array controller filtering and sorting by two keys, against
//   std::copy_if + std::stable_sort of the same pointers with the same
//   predicate and comparators;
// - registering and undoing N steps in one group, against pushing the same
//   closures into a std::vector and calling them last first;
// - reading and writing a property list of N entries, against python3's
//   plistlib on the same file (plistlib times itself, so the interpreter's
//   start is not counted).
// Sizes 10,000 and 100,000 show how each grows.

#include "platform/KLArrayController.h"
#include "platform/KLObservable.h"
#include "platform/KLPropertyList.h"
#include "platform/KLUndoManager.h"

#include "KLBenchSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// BenchNote::classDescription describes all eight keys. The item counts of the registration
// benchmarks multiply by the length of this list, so 10,000 notes make 80,000 items per pass.
const QStringList kKeys = {"pgmInTC", "pgmOutTC", "title", "elementName", "elementType", "sourceName", "sourceInTC",
                           "sourceOutTC"};

// Four stored fields answer for eight keys: sourceInTC reads and sets the same integer as pgmInTC,
// and both elementName and sourceName go to the title. The setters name only the first key of
// their field when they announce a change.
class BenchNote : public KLObservable {
 public:
  int in() const { return in_; }
  // The closure holds v by reference, so it has to run before the setter returns. The assignment
  // sits inside it so that changeValueForKey can act both before and after the field changes.
  void setIn(int v) { changeValueForKey(u"pgmInTC", [&] { in_ = v; }); }
  int out() const { return out_; }
  void setOut(int v) { changeValueForKey(u"pgmOutTC", [&] { out_ = v; }); }
  QString title() const { return title_; }
  void setTitle(const QString& v) { changeValueForKey(u"title", [&] { title_ = v; }); }
  QString type() const { return type_; }
  void setType(const QString& v) { changeValueForKey(u"elementType", [&] { type_ = v; }); }
  const KLClassDescription& classDescription() const override {
    // Built at the first call and shared by all notes, which keeps the returned reference valid
    // and leaves the building out of later calls.
    static const KLClassDescription d = KLClassDescription()
                                            .property("pgmInTC", &BenchNote::in, &BenchNote::setIn)
                                            .property("pgmOutTC", &BenchNote::out, &BenchNote::setOut)
                                            .property("title", &BenchNote::title, &BenchNote::setTitle)
                                            .property("elementName", &BenchNote::title, &BenchNote::setTitle)
                                            .property("elementType", &BenchNote::type, &BenchNote::setType)
                                            .property("sourceName", &BenchNote::title, &BenchNote::setTitle)
                                            .property("sourceInTC", &BenchNote::in, &BenchNote::setIn)
                                            .property("sourceOutTC", &BenchNote::out, &BenchNote::setOut);
    return d;
  }
  // Public, so that makeNotes and the baseline of the single set can write the fields without
  // going through changeValueForKey.
  int in_ = 0, out_ = 0;
  QString title_, type_;
};

// The notes depend only on the index, so a benchmark and its baseline work on equal data.
std::vector<std::shared_ptr<BenchNote>> makeNotes(int count) {
  std::vector<std::shared_ptr<BenchNote>> notes;
  notes.reserve(static_cast<std::size_t>(count));
  const QStringList types = {"VFX", "Sound", "Music", "Graphics", "Title", "Colour"};
  for (int i = 0; i < count; ++i) {
    auto note = std::make_shared<BenchNote>();
    // Scatters the in points so that the sort has work to do: note 126 gets 997794, note 127 wraps
    // round to 5710. They stay distinct at the sizes used here, so the second sort key has no ties
    // to settle. The product fits an int up to i = 271,181.
    note->in_ = (i * 7919) % 1000003;
    // Adds 0 to 96, so an out point does not come before its in point.
    note->out_ = note->in_ + (i % 97);
    note->title_ = QStringLiteral("Note %1 about the cut").arg(i);
    note->type_ = types[i % types.size()];
    notes.push_back(note);
  }
  return notes;
}

// The differences add up to the last value minus the first: sets of 1, 2 and 3 on a field that
// held 0 leave 3. Reading the sum after the loop gives the compiler a reason to keep the calls.
class CountingObserver : public KLObserver {
 public:
  void observeValueForKeyPath(const QString&, KLObservable*, const KLChange& change, KLObservationContext) override {
    sum += change.newValue.toInt() - change.oldValue.toInt();
  }
  long long sum = 0;
};

// Registration

void RegisterObservations(benchmark::State& state) {
  const auto notes = makeNotes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CountingObserver observer;
    for (const auto& note : notes)
      for (const QString& key : kKeys) note->addObserver(&observer, key, KLObserving::New | KLObserving::Old, &observer);
    // Removal stays off the clock, since only registering is measured. It has to happen in every
    // pass, because the notes outlive this observer and are used again with the next one.
    state.PauseTiming();
    observer.removeAllObservations();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kKeys.size());
}

void RegisterObservationsBaseline(benchmark::State& state) {
  struct Record {
    const void* observer;
    QString key;
    int options;
    const void* context;
  };
  const auto notes = makeNotes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Made anew in each pass without reserving the inner vectors, so their growth is part of the
    // time, and so is freeing them at the end of the pass.
    std::vector<std::vector<Record>> tables(notes.size());
    // Only its address is used, as the observer and the context of the records.
    int observer = 0;
    for (std::size_t i = 0; i < notes.size(); ++i)
      for (const QString& key : kKeys) tables[i].push_back({&observer, key, 3, &observer});
    benchmark::DoNotOptimize(tables.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kKeys.size());
}

// One set, one observer

void SetWithOneObserver(benchmark::State& state) {
  auto note = std::make_shared<BenchNote>();
  CountingObserver observer;
  note->addObserver(&observer, "pgmInTC", KLObserving::New | KLObserving::Old, &observer);
  int value = 0;
  // Counting up from 1 over a field that starts at 0 makes each set a real change, with a new
  // value that differs from the old one.
  for (auto _ : state) note->setIn(++value);
  benchmark::DoNotOptimize(observer.sum);
}

void SetWithOneObserverBaseline(benchmark::State& state) {
  BenchNote note;
  CountingObserver observer;
  int value = 0;
  const QString key = QStringLiteral("pgmInTC");
  for (auto _ : state) {
    // Builds by hand the old and new values that the observer reads, so both versions end with the
    // same sum after the same number of passes.
    KLChange change;
    change.oldValue = QVariant(note.in_);
    note.in_ = ++value;
    change.newValue = QVariant(note.in_);
    observer.observeValueForKeyPath(key, &note, change, &observer);
  }
  benchmark::DoNotOptimize(observer.sum);
}

// Filter and sort

KLSortDescriptors sortOrder() { return {KLSortDescriptor("pgmInTC", true), KLSortDescriptor("pgmOutTC", true)}; }
// Every title from makeNotes contains "about", so the filter tests all the notes and drops none,
// and the sort gets the full count.
KLPredicate filter() { return KLPredicate::contains("title", "about", true, true); }

void ArrangeFilterAndSort(benchmark::State& state) {
  const auto notes = makeNotes(static_cast<int>(state.range(0)));
  const KLObjectList content(notes.begin(), notes.end());
  KLArrayController controller;
  // Turned off before the content, order and filter are set, so that arranging is left to the
  // explicit call in the timed loop.
  controller.setAutomaticallyRearrangesObjects(false);
  controller.setContent(content);
  controller.setSortDescriptors(sortOrder());
  controller.setFilterPredicate(filter());
  for (auto _ : state) {
    controller.rearrangeObjects();
    benchmark::DoNotOptimize(controller.arrangedObjects().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ArrangeFilterAndSortBaseline(benchmark::State& state) {
  const auto notes = makeNotes(static_cast<int>(state.range(0)));
  const KLObjectList content(notes.begin(), notes.end());
  const KLSortDescriptors order = sortOrder();
  const KLPredicate predicate = filter();
  for (auto _ : state) {
    // Filled again from the unsorted content in each pass; sorting the previous result once more
    // would measure input already in order.
    std::vector<KLObjectPtr> arranged;
    arranged.reserve(static_cast<std::size_t>(content.size()));
    std::copy_if(content.begin(), content.end(), std::back_inserter(arranged),
                 [&](const KLObjectPtr& o) { return predicate.evaluate(*o); });
    // Objects that compare equal give 0 and so false, as the strict ordering of std::stable_sort
    // requires.
    std::stable_sort(arranged.begin(), arranged.end(),
                     [&](const KLObjectPtr& a, const KLObjectPtr& b) { return KLCompareObjects(order, *a, *b) < 0; });
    benchmark::DoNotOptimize(arranged.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Undo

void UndoOneGroup(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  long long sum = 0;
  for (auto _ : state) {
    KLUndoManager undo;
    {
      // The inner scope ends the group's life before undo() is called, so all the steps are undone
      // as one group.
      KLUndoGroup group(undo, "TC Changes");
      for (int i = 0; i < steps; ++i) undo.registerUndo(nullptr, [&sum, i] { sum += i; });
    }
    undo.undo();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * steps);
}

void UndoOneGroupBaseline(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  // Must be wider than 32 bits: one pass over 200,000 steps already adds 19,999,900,000.
  long long sum = 0;
  for (auto _ : state) {
    std::vector<std::function<void()>> closures;
    for (int i = 0; i < steps; ++i) closures.push_back([&sum, i] { sum += i; });
    // Walks backwards to match the order of an undo, although the sum would be the same either
    // way.
    for (auto it = closures.rbegin(); it != closures.rend(); ++it) (*it)();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * steps);
}

// Property lists

KLPropertyListDictionary notesFile(int count) {
  QVariantList notes;
  notes.reserve(count);
  for (int i = 0; i < count; ++i) {
    KLPropertyListDictionary note;
    // Minutes and seconds come from the index, padded to two digits: entry 3725 gives 01:02:05:00.
    // The values repeat after 3,600 entries.
    note.insert("tcIn", QStringLiteral("01:%1:%2:00").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
    note.insert("tcOut", QStringLiteral("01:00:10:00"));
    note.insert("elementType", QStringLiteral("VFX"));
    // The ampersand and angle brackets are characters that XML has to escape, so the text is not a
    // plain copy in that format.
    note.insert("title", QStringLiteral("Note %1: fix the dissolve & check <sync>").arg(i));
    notes.append(QVariant::fromValue(note));
  }
  KLPropertyListDictionary root;
  root.insert("ProgramName", "Benchmark");
  root.insert("TimecodeRate", qint64(24));
  root.insert("EditorNotes", notes);
  return root;
}

// The folder must be declared before the path, whose initializer uses it. QTemporaryDir deletes
// the folder when this object goes, so it has to outlive the benchmark's loop.
struct PlistFiles {
  QTemporaryDir folder;
  QString path;
  explicit PlistFiles(int count) : path(folder.filePath("bench.klnotes")) {
    KLPropertyList::writeFile(notesFile(count), path, nullptr);
  }
};

void PlistRead(benchmark::State& state) {
  PlistFiles files(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QString error;
    const auto root = KLPropertyList::readFile(files.path, &error);
    benchmark::DoNotOptimize(root->size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PlistWrite(benchmark::State& state) {
  PlistFiles files(static_cast<int>(state.range(0)));
  // Built once before the loop, so that only the writing is timed; each pass writes to the same
  // path again.
  const KLPropertyListDictionary root = notesFile(static_cast<int>(state.range(0)));
  for (auto _ : state) KLPropertyList::writeFile(root, files.path, nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// python3's plistlib, timed by python for the same work.
void Plistlib(benchmark::State& state, bool write) {
  PlistFiles files(static_cast<int>(state.range(0)));
  // The first load is not timed: it supplies the value to write, and before a read it has already
  // gone through the file once. Writing goes to a second file beside the first, which leaves the
  // input unchanged for the next pass. sort_keys=False skips the key sort that plistlib does by
  // default.
  const QString script = QStringLiteral(
      "import plistlib, sys, time\n"
      "path, write = sys.argv[1], sys.argv[2] == '1'\n"
      "with open(path, 'rb') as f: value = plistlib.load(f)\n"
      "start = time.perf_counter()\n"
      "if write:\n"
      "    with open(path + '.py', 'wb') as f: plistlib.dump(value, f, sort_keys=False)\n"
      "else:\n"
      "    with open(path, 'rb') as f: plistlib.load(f)\n"
      "print(time.perf_counter() - start)\n");
  for (auto _ : state) {
    QProcess python;
    python.start("python3", {"-c", script, files.path, write ? "1" : "0"});
    // Waits without a limit, as QProcess would otherwise give up after 30 seconds.
    python.waitForFinished(-1);
    // The script prints only the elapsed seconds, the unit that SetIterationTime takes. The value
    // counts only because both registrations ask for manual time.
    state.SetIterationTime(python.readAllStandardOutput().trimmed().toDouble());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PlistlibRead(benchmark::State& state) { Plistlib(state, false); }
void PlistlibWrite(benchmark::State& state) { Plistlib(state, true); }

// Begins with an arrow so that it can follow BENCHMARK(...) and be followed by further settings.
#define SIZES ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)

BENCHMARK(RegisterObservations) SIZES;
BENCHMARK(RegisterObservationsBaseline) SIZES;
// Takes no size, since neither this benchmark nor its baseline reads state.range(0).
BENCHMARK(SetWithOneObserver);
BENCHMARK(SetWithOneObserverBaseline);
BENCHMARK(ArrangeFilterAndSort) SIZES;
BENCHMARK(ArrangeFilterAndSortBaseline) SIZES;
BENCHMARK(UndoOneGroup)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(UndoOneGroupBaseline)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlistRead) SIZES;
// Without UseManualTime the interpreter's start and the first load would be counted. The fixed
// three iterations limit how many interpreters are launched, whatever times they report.
BENCHMARK(PlistlibRead) SIZES->UseManualTime()->Iterations(3);
BENCHMARK(PlistWrite) SIZES;
BENCHMARK(PlistlibWrite) SIZES->UseManualTime()->Iterations(3);

}  // namespace

KL_BENCHMARK_MAIN()
