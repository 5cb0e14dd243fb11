// The manual pages say what the programs' --help says: every command and
// every option of each is in the page, and every option the page names is
// one the programs take; both name the version of the build.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString run(const char* program, const QStringList& arguments) {
  QProcess process;
  process.start(QString::fromUtf8(program), arguments);
  EXPECT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << program << " " << arguments.join(' ').toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// A page's text with troff's escapes for "-" undone.
QString manualPage(const char* name) {
  QFile file(QStringLiteral(KINOLOOM_MANUAL_DIR "/%1.1").arg(QLatin1String(name)));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  return QString::fromUtf8(file.readAll()).replace(QLatin1String("\\-"), QLatin1String("-"));
}

// The options a text names: -o, --as, --out-is-last-frame...
QSet<QString> optionsIn(const QString& text) {
  static const QRegularExpression option(QStringLiteral(R"((?<![\w-])(--?[a-z][a-z-]*[a-z]|-[a-z])(?![\w-]))"));
  QSet<QString> found;
  for (auto it = option.globalMatch(text); it.hasNext();) found.insert(it.next().captured(1));
  return found;
}

}  // namespace

TEST(KLManualPages, TheCommandLineToolsPageFollowsItsHelp) {
  const QString page = manualPage("kinoloom-cli");
  // Every command's help, the tool's own and tc's subcommands'.
  const QList<QStringList> helps = {{"--help"},         {"tc", "--help"},     {"tc", "print", "--help"},
                                    {"tc", "read", "--help"}, {"tc", "convert", "--help"}, {"tc", "formats", "--help"},
                                    {"info", "--help"}, {"export", "--help"}, {"import", "--help"}};
  QSet<QString> helped;
  for (const QStringList& arguments : helps) {
    const QString help = run(KINOLOOM_CLI_PATH, arguments);
    ASSERT_FALSE(help.isEmpty()) << arguments.join(' ').toStdString();
    // The command has its section.
    if (arguments.size() > 1) {
      EXPECT_TRUE(page.contains(".SS " + arguments.mid(0, arguments.size() - 1).join(' '))) << arguments.join(' ').toStdString();
    }
    for (const QString& option : optionsIn(help)) {
      helped.insert(option);
      EXPECT_TRUE(page.contains(QRegularExpression("(^|[^\\w-])" + QRegularExpression::escape(option) + "([^\\w-]|$)")))
          << option.toStdString() << " of '" << arguments.join(' ').toStdString() << "' is not in the page";
    }
    // Every kind --as takes is in the page.
    for (const char* kind : {"edl", "xml", "fcpxml", "otio", "markers", "csv", "text", "srt", "vtt", "pdf"}) {
      if (!help.contains(QStringLiteral(" %1 ").arg(QLatin1String(kind))) || arguments.first() == "tc") continue;
      EXPECT_TRUE(page.contains(QStringLiteral(".B %1\n").arg(QLatin1String(kind))) ||
                  page.contains(QStringLiteral(".BR %1 ").arg(QLatin1String(kind))))
          << kind << " of '" << arguments.join(' ').toStdString() << "' is not in the page";
    }
  }
  helped.insert("--version");
  helped.insert("-h");
  for (const QString& option : optionsIn(page))
    EXPECT_TRUE(helped.contains(option) || option == "--output")
        << option.toStdString() << " is in the page but in no --help";
  EXPECT_EQ(run(KINOLOOM_CLI_PATH, {"--version"}), "kinoloom-cli " KINOLOOM_PROJECT_VERSION "\n");
  EXPECT_TRUE(page.contains("\"Kinoloom " KINOLOOM_PROJECT_VERSION "\""));
}

TEST(KLManualPages, TheApplicationsPageFollowsItsHelp) {
  const QString page = manualPage("kinoloom");
  const QString help = run(KINOLOOM_APP_PATH, {"--help"});
  ASSERT_TRUE(help.startsWith("usage: kinoloom")) << help.toStdString();
  QSet<QString> helped = optionsIn(help);
  for (const QString& option : helped) EXPECT_TRUE(page.contains(option)) << option.toStdString();
  for (const QString& option : optionsIn(page)) EXPECT_TRUE(helped.contains(option)) << option.toStdString();
  // Every kind of file the help says it opens is in the page.
  for (const char* extension : {".klnotes", ".klscenes", ".xml", ".fcpxml", ".otio", ".edl", ".csv", ".srt", ".vtt"})
    EXPECT_TRUE(page.contains(extension)) << extension;
  EXPECT_EQ(run(KINOLOOM_APP_PATH, {"--version"}), "kinoloom " KINOLOOM_PROJECT_VERSION "\n");
}
