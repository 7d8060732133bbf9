// make-sample-device: writes the fixture folder of a simulated iPhone (see --help).
#include "tools/sample_device/sample_date_report.h"
#include "tools/sample_device/sample_options.h"
#include "tools/sample_device/sample_plan.h"
#include "tools/sample_device/sample_writer.h"

#include <QGuiApplication>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // Drawing text needs a GUI application; this tool never shows a window.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt warns without a runtime folder; a private one keeps the output to what this tool says.
    QTemporaryDir runtimeDir;
    // A folder set by the user is left alone. Both variables have to be in place before the
    // application object is built, since Qt reads them while starting up.
    if (!std::getenv("XDG_RUNTIME_DIR"))
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()).constData(), 1);
    // Built after runtimeDir and so destroyed before it, which keeps the folder in place for as
    // long as Qt may use it.
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program's own name, which parseOptions() doesn't expect.
    arguments.removeFirst();
    const tarvane::sample::OptionsResult parsed = tarvane::sample::parseOptions(arguments);
    // Help is checked before the options, so asking for it ends in success even when no usable
    // options came back.
    if (!parsed.helpText.isEmpty()) {
        out << parsed.helpText;
        return EXIT_SUCCESS;
    }
    if (!parsed.options) {
        err << "make-sample-device: " << parsed.error << "\nRun make-sample-device --help for the options.\n";
        return EXIT_FAILURE;
    }

    // The same plan feeds the writer, the date report and the summary, so all three describe the
    // same captures.
    const tarvane::sample::SamplePlan plan = tarvane::sample::planSample(*parsed.options);
    const tarvane::sample::WriteResult written = tarvane::sample::writeSample(plan, parsed.options->outDir);
    if (!written.error.isEmpty()) {
        err << "make-sample-device: " << written.error << '\n';
        return EXIT_FAILURE;
    }

    if (!parsed.options->dateReport.isEmpty()) {
        const QStringList lines = tarvane::sample::dateMismatchLines(plan);
        QFile report(parsed.options->dateReport);
        const QByteArray text = lines.isEmpty() ? QByteArray() : (lines.join(u'\n') + u'\n').toUtf8();
        // Writes are buffered, so a full disk may not show until the flush. With no mismatches the
        // file is still created, empty, and replaces an older report.
        if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate) || report.write(text) != text.size() || !report.flush()) {
            err << "make-sample-device: could not write " << report.fileName() << ": " << report.errorString() << '\n';
            return EXIT_FAILURE;
        }
    }

    // QMap sorts by name, which gives the summary a steady order.
    QMap<QString, int> kinds;
    for (const tarvane::sample::PlannedCapture &capture : plan.captures)
        ++kinds[tarvane::sample::captureKindName(capture.kind)];
    QStringList kindCounts;
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
        kindCounts << u"%1 %2"_s.arg(kind.value()).arg(kind.key());
    // Megabytes are decimal here, 1,000,000 bytes each.
    out << "Sample device written to " << parsed.options->outDir << ": " << written.files << " files, "
        << QString::number(double(written.bytes) / 1e6, 'f', 1) << " MB; " << plan.captures.size() << " captures ("
        << kindCounts.join(u", "_s) << ").\n";
    return EXIT_SUCCESS;
}
