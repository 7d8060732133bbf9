// What a screen reader and a keyboard user meet on the transfer and summary screens: icons named in words, never
// as icon-font characters, and a focus ring on every control that stands out at least 3:1 from what it replaces.
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/section_card.h"
#include "app/views/main_view.h"
#include "app/views/stop_dialog.h"
#include "app/views/summary_view.h"
#include "app/views/tarvane_app.h"
#include "app/views/transfer_view.h"
#include "protocol/bridge_protocol.h"
#include "tests/app/views/view_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;

bool hasPrivateUseCharacter(const QString &text)
{
    return std::ranges::any_of(text, [](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
}

// What a screen reader is told of each widget under root that is shown.
QStringList iconFontLeaks(QWidget *root)
{
    QStringList leaks;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(root->window()))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible)
            continue;
        const QString name = accessible->text(QAccessible::Name);
        const QString what = QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName() + u": "_s + name;
        if (hasPrivateUseCharacter(name) || hasPrivateUseCharacter(accessible->text(QAccessible::Description)))
            leaks << what;
        if (qobject_cast<GlyphLabel *>(widget) && (accessible->role() != QAccessible::Graphic || name.trimmed().isEmpty()))
            leaks << what + u" (an icon must be a named graphic)"_s;
    }
    return leaks;
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &color)
{
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many pixels around control change by at least 3:1 when it takes the keyboard focus: a ring shows as many
// as the control's outline at least.
int pixelsTheFocusRingChanges(QWidget &control, QWidget &elsewhere)
{
    QWidget *window = control.window();
    const QRect around(control.mapTo(window, QPoint(-3, -3)), control.size() + QSize(6, 6));
    elsewhere.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage before = window->grab(around).toImage();
    control.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage after = window->grab(around).toImage();

    int changed = 0;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y) {
        for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
            if (contrast(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0)
                ++changed;
        }
    }
    return changed;
}

// Across the middle of a focused filled button, from its left edge: the ring, the window's colour, then the fill.
// A ring that touches the fill would need 3:1 against the accent too, which no colour has in both looks.
QStringList acrossTheFocusedButton(QPushButton &button, const ThemeColors &colors)
{
    button.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage row = button.window()->grab(QRect(button.mapTo(button.window(), QPoint(0, button.height() / 2)),
                                                   QSize(button.width() / 2, 1))).toImage();
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const std::pair<QString, QColor> kinds[] = {
        {u"window"_s, colors.window}, {u"ring"_s, colors.onSurface}, {u"fill"_s, colors.primary}};
    QStringList seen;
    for (int x = 0; x < row.width(); ++x) {
        const QColor pixel = row.pixelColor(x, 0);
        const auto nearest = std::ranges::min_element(kinds, {}, [&](const auto &kind) { return distance(pixel, kind.second); });
        if (seen.isEmpty() || seen.last() != nearest->first)
            seen << nearest->first;
    }
    return seen.mid(0, 3); // the label's letters come after
}

// The controls Tab reaches under root.
QList<QWidget *> focusableControls(QWidget *root)
{
    QList<QWidget *> controls;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(root->window()) && widget->isEnabled())
            controls << widget;
    }
    return controls;
}

QString nameOf(const QWidget *widget)
{
    const auto *button = qobject_cast<const QPushButton *>(widget);
    return QString::fromLatin1(widget->metaObject()->className()) + u' ' + (button ? button->text() : widget->objectName());
}

class AccessibilityTest : public ::testing::TestWithParam<bool>
{
protected:
    // Every focusable control under root shows a ring of at least 3:1 against what it covers.
    static void expectFocusRings(QWidget *root)
    {
        const QList<QWidget *> controls = focusableControls(root);
        ASSERT_GE(controls.size(), 2);
        for (QWidget *control : controls) {
            const int outline = control->width() + control->height();
            QWidget &elsewhere = *(control == controls.first() ? controls.last() : controls.first());
            EXPECT_GE(pixelsTheFocusRingChanges(*control, elsewhere), outline) << nameOf(control).toStdString();
        }
    }
};

TEST_P(AccessibilityTest, iconsAreNamedInWordsAndEveryControlShowsItsFocus)
{
    const bool dark = GetParam();
    test::ViewRig rig;
    QPalette platform;
    platform.setColor(QPalette::Window, dark ? QColor(0x20, 0x22, 0x25) : QColor(0xEF, 0xEF, 0xEF));
    QWidget window;
    AppTheme::followPlatform(platform);
    AppTheme::current().applyTo(*qApp);
    new TarvaneApp(*rig.controller, &window, QString());
    window.resize(640, 640);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    MainView &main = *window.findChild<MainView *>();

    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.MOV", "held", {.holdCopy = true}},
                    {"IMG_0003.JPG", "ijkl", {.copyError = "Read from device failed (HRESULT 0x8007001F)"}}});
    rig.searchWithDestination(false);
    auto transfer = rig.controller->startTransfer();
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->state().currentFile() == u"IMG_0002.MOV"_s
                                        && rig.host.callCount(protocol::method::kCopyObject) >= 2; }));
    main.showLatest();
    EXPECT_EQ(iconFontLeaks(main.transferView()), QStringList());
    expectFocusRings(main.transferView());

    main.transferView()->askToCancel();
    StopDialog *question = main.transferView()->openQuestion();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(question));
    EXPECT_EQ(iconFontLeaks(question), QStringList());
    expectFocusRings(question);
    question->keepButton()->click();

    rig.host.releaseHeldCopies();
    await(std::move(transfer));
    main.showLatest();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(main.currentWidget(), main.summaryView());
    EXPECT_EQ(main.summaryView()->title(), u"Finished with problems"_s);
    EXPECT_EQ(main.summaryView()->card()->icon()->accessibleName(), u"Warning"_s) << "the status icon says it in words";
    EXPECT_EQ(iconFontLeaks(main.summaryView()), QStringList());
    expectFocusRings(main.summaryView());
    EXPECT_EQ(acrossTheFocusedButton(*main.summaryView()->doneButton(), AppTheme::current().colors),
              (QStringList{u"ring"_s, u"window"_s, u"fill"_s}));

    // Later tests of this binary find the light look, as every other screen test does.
    platform.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    AppTheme::followPlatform(platform);
    AppTheme::light().applyTo(*qApp);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, AccessibilityTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "dark" : "light"; });

} // namespace
} // namespace tarvane::app
