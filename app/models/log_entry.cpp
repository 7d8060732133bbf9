#include "app/models/log_entry.h"

#include <QStringList>

#include <string_view>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// A spreadsheet opening the log reads a field that begins with one of these as a formula, and the names in it
// come from the phone (its own name, file and folder names), so anyone who named a file can make one.
bool looksLikeFormula(const QString &value)
{
    static constexpr std::u16string_view kFormulaStarts = u"=+-@\t\r";
    return !value.isEmpty() && kFormulaStarts.find(value.front().unicode()) != std::u16string_view::npos;
}

// Every field is quoted, so commas and line breaks inside a value need nothing more than doubled quotes; one that
// a spreadsheet would run starts with an apostrophe, which makes it text there.
QString quoted(const QString &value)
{
    QString text = looksLikeFormula(value) ? u'\'' + value : value;
    text.replace(u'"', u"\"\""_s);
    return u'"' + text + u'"';
}

} // namespace

QString LogEntry::csvHeader()
{
    return u"time,source,target,renamed_from,outcome,detail"_s;
}

QString LogEntry::toCsv() const
{
    const QStringList fields{
        quoted(isoLocalText(m.time)),         quoted(m.source),          quoted(m.target.value_or(QString())),
        quoted(m.renamedFrom.value_or(QString())), quoted(m.outcome.name()), quoted(m.detail),
    };
    return fields.join(u',');
}

} // namespace tarvane::app
