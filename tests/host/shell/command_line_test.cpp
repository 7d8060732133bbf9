/*
 * Checks how the program's command line is taken in, judged and documented. The raw argument
 * vector is first turned into a list of strings, then such lists are judged as run, help, version
 * or mistake. The last test holds the built-in help and the manual page against the one option
 * table, so an option added there must also reach both texts. The tests share only that constant
 * table and can run in any order.
 */
#include "host/shell/command_line.h"
#include "protocol/command_line_options.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

using namespace tarvane::host;
using namespace tarvane::protocol;
using namespace Qt::StringLiterals;

TEST(CommandLineTest, moduleArgumentsAreTheProcessBytesInOrderWithoutTheProgramPath)
{
    const char *const programOnly[] = {"/usr/bin/tarvane"};
    EXPECT_TRUE(CommandLineArguments(1, programOnly).empty());
    // A count of zero comes with a null vector here, so the count must be looked at before the
    // first entry is skipped.
    EXPECT_TRUE(CommandLineArguments(0, nullptr).empty());
    // Six entries go in and five come out. The empty string keeps its place, since dropping it
    // would make the next argument the value of --destination. The escapes are the UTF-8 bytes of
    // two non-ASCII letters, which must come through unchanged.
    const char *const given[] = {"tarvane", "--destination", "", "Fotos \xc3\xa4\xe6\xbc\xa2", "-style", "-reverse"};
    EXPECT_EQ(CommandLineArguments(6, given),
              (std::vector<std::string>{"--destination", "", "Fotos \xc3\xa4\xe6\xbc\xa2", "-style", "-reverse"}));
}

TEST(CommandLineTest, theFirstHelpVersionOrArgumentNotUnderstoodDecidesAndAValueIsNeverTakenForAnOption)
{
    using Answer = CommandLineCheck::Answer;
    // suggestHelp defaults to true, so rows that expect run, help or version check for true as
    // well. Only the rows for repeated or contradicting options set it to false.
    struct Case {
        std::vector<std::string> arguments;
        Answer answer;
        std::string mistake;
        bool suggestHelp = true;
    };
    // The arguments are judged from left to right. In "--layout=bogus --help" the bad value is met
    // before --help and decides, while in "--move --help --bogus" the help request comes first and
    // the unknown option is not reported. Mistakes are compared as whole strings, so rewording a
    // message means changing its rows here.
    const Case cases[] = {
        {{}, Answer::run, ""},
        {{"--destination", "Photos", "--layout=day", "--move", "--backup=B", "--start", "--exit-when-done"}, Answer::run, ""},
        {{"--copy-only", "--verify-all", "--convert-heic"}, Answer::run, ""},
        // Two options that ask opposite things, or one given twice, are refused, whatever the order and spelling;
        // the line says what to do, without pointing to --help.
        {{"--move", "--copy-only"}, Answer::mistake, "--move and --copy-only contradict each other; give one.", false},
        {{"--copy-only", "--start", "--move"}, Answer::mistake, "--copy-only and --move contradict each other; give one.", false},
        {{"--backup", "A", "--backup=B"}, Answer::mistake, "--backup is given twice; give it once.", false},
        {{"--backup=A", "--backup", "A"}, Answer::mistake, "--backup is given twice; give it once.", false},
        {{"--move", "--move"}, Answer::mistake, "--move is given twice; give it once.", false},
        {{"--start", "--exit-when-done", "--start"}, Answer::mistake, "--start is given twice; give it once.", false},
        {{"--layout", "flat", "--layout=yearMonth"}, Answer::mistake, "--layout is given twice; give it once.", false},
        {{"--destination", "A", "--destination", "A"}, Answer::mistake, "--destination is given twice; give it once.", false},
        // An option's value is not an option given again.
        {{"--destination", "--destination"}, Answer::run, ""},
        {{"--backup", "--destination", "--destination", "--backup"}, Answer::run, ""},
        // What comes first decides: the first --help, or the first mistake.
        {{"--help", "--help"}, Answer::help, ""},
        {{"--move", "--copy-only", "--help"}, Answer::mistake, "--move and --copy-only contradict each other; give one.", false},
        {{"--move", "--bogus", "--move"}, Answer::mistake, "unknown option --bogus"},
        // Values that look like options are values, and are checked as such.
        {{"--destination", "--help", "--layout", "--version"}, Answer::mistake,
         "--layout takes year|yearMonth|day|flat, not \"--version\""},
        {{"--destination", "-style"}, Answer::run, ""},
        {{"--destination="}, Answer::run, ""},
        {{"--move", "--help", "--bogus"}, Answer::help, ""},
        {{"--layout=year", "--version", "--help"}, Answer::version, ""},
        {{"--bogus", "--help"}, Answer::mistake, "unknown option --bogus"},
        {{"-style", "fusion"}, Answer::mistake, "unknown option -style"},
        {{"--colour=red"}, Answer::mistake, "unknown option --colour"},
        {{"-"}, Answer::mistake, "unknown option -"},
        {{"--"}, Answer::mistake, "unknown option --"},
        {{"--help=yes"}, Answer::mistake, "--help takes no value"},
        {{"--move=yes"}, Answer::mistake, "--move takes no value"},
        {{"Photos"}, Answer::mistake, "unexpected argument Photos"},
        {{"--start", "--destination"}, Answer::mistake, "--destination needs a value: DIR"},
        // A value outside the ones the table lists is named, whichever way it is given; a placeholder takes any.
        {{"--layout", "bogus"}, Answer::mistake, "--layout takes year|yearMonth|day|flat, not \"bogus\""},
        {{"--layout=bogus", "--help"}, Answer::mistake, "--layout takes year|yearMonth|day|flat, not \"bogus\""},
        {{"--layout="}, Answer::mistake, "--layout takes year|yearMonth|day|flat, not \"\""},
        {{"--layout", "Day"}, Answer::mistake, "--layout takes year|yearMonth|day|flat, not \"Day\""},
        {{"--layout", "year|day"}, Answer::mistake, "--layout takes year|yearMonth|day|flat, not \"year|day\""},
        {{"--layout", "flat", "--destination", "year|day"}, Answer::run, ""},
    };
    for (const auto &c : cases) {
        // Brackets keep an empty argument visible and show where one with spaces ends, so a
        // failure names its row.
        std::string given;
        for (const auto &argument : c.arguments)
            given += " [" + argument + "]";
        const CommandLineCheck check = CheckCommandLine(c.arguments);
        EXPECT_EQ(check.answer, c.answer) << given;
        EXPECT_EQ(check.mistake, c.mistake) << given;
        EXPECT_EQ(check.suggestHelp, c.suggestHelp) << given;
    }
}

TEST(CommandLineTest, helpAndManualPageDescribeEveryOptionOfTheTable)
{
    const QString help = QString::fromStdString(CommandLineHelp());
    for (const QString &helpLine : help.split(u'\n'))
        EXPECT_LE(helpLine.size(), 80) << helpLine.toStdString();
    QFile manual(QStringLiteral(TARVANE_MANUAL_PAGE));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly)) << TARVANE_MANUAL_PAGE;
    const QString page = QString::fromUtf8(manual.readAll());
    // The first section() keeps what follows the OPTIONS heading, the second cuts it at the next
    // heading. The separator swallows the newline before the first entry, so one is put back for
    // the patterns below, which start with a newline.
    const QString options = u"\n"_s + page.section(u"\n.SH OPTIONS\n"_s, 1).section(u"\n.SH "_s, 0, 0);
    ASSERT_FALSE(options.isEmpty()) << "no OPTIONS section";

    QStringList tabled;
    for (const auto &option : kCommandLineOptions) {
        tabled << QString::fromUtf8(option.name.data(), qsizetype(option.name.size()));
        const QString name = QString::fromUtf8(option.name.data(), qsizetype(option.name.size()));
        const QString value = QString::fromUtf8(option.value.data(), qsizetype(option.value.size()));
        const QString line = u"\n  "_s + name + (value.isEmpty() ? QString() : u' ' + value);
        // The leading newline and two spaces tie the match to the start of a line, and the space
        // or newline after it keeps a longer option from passing for a shorter one.
        EXPECT_TRUE(help.contains(line + u' ') || help.contains(line + u'\n')) << "--help lacks " << line.toStdString();
        // The table's text must appear unbroken, so help output that wrapped it differently would
        // fail here.
        EXPECT_TRUE(help.contains(QString::fromUtf8(option.help.data(), qsizetype(option.help.size()))))
            << "--help lacks the text of " << name.toStdString();
        // Each option is one tagged paragraph: ".TP", then its name in bold ("-" written "\-").
        QString escaped = name;
        escaped.replace(u"-"_s, u"\\-"_s);
        // For --copy-only the page must hold "\-\-copy\-only". Escaping makes its backslashes
        // literal in the pattern, and the heading macro may be .B, .BI or .BR.
        const QRegularExpression entry(u"\n\\.TP\n\\.B[IR]? "_s + QRegularExpression::escape(escaped) + u"( |\n)"_s);
        EXPECT_TRUE(entry.match(options).hasMatch()) << "the manual page's OPTIONS lack " << name.toStdString();
    }

    // And nothing more: every option the page documents is one the program takes.
    QStringList documented;
    // The captured class has lower-case letters, hyphens and backslashes, so "\-\-copy\-only" is
    // taken whole and becomes --copy-only. A name with a digit or capital would be cut short, so
    // the class has to cover whatever names the table uses.
    for (const auto &match : QRegularExpression(u"\n\\.TP\n\\.B[IR]? (\\\\-\\\\-[a-z-\\\\]+)"_s).globalMatch(options))
        documented << match.captured(1).remove(u'\\');
    // Comparing the joined lists also checks order and repeats: the page must list each option
    // once, in the table's order.
    EXPECT_EQ(documented.join(u' ').toStdString(), tabled.join(u' ').toStdString());
}
