#include "app/models/log_entry.h"

#include <QStringList>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// Every field is quoted, so commas and line breaks inside a value need nothing more than doubled quotes.
QString quoted(const QString &value)
{
    QString text = value;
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
