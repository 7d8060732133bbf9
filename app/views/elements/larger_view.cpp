/*
 * A modal dialog that shows one group of the picture grid and walks to its neighbours. Buttons and
 * keys go through showTile, which checks the range, has display fill the dialog and then emits
 * tileShown. display requests the pictures from the cache, puts the best one at hand into
 * m_picture, sets the texts and schedules a repaint, in which paintEvent draws m_picture. When the
 * cache reports a picture for the shown group, display runs again for the same tile, without
 * tileShown.
 */
#include "app/views/elements/larger_view.h"

#include "app/services/preview_cache.h"
#include "app/views/app_theme.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/picture_grid_model.h"
#include "app/views/elements/picture_tile.h"
#include "app/views/elements/styled_label.h"

#include "app/models/amount_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {
// The full picture is decoded no larger than this on its longer side: sharp on a 4K screen, and 20 MB at most.
constexpr int kLargestSide = 2560;
} // namespace

// Builds the widgets first, then connects the cache and sizes the dialog, and calls display last,
// as that fills the labels and reads the dialog's size.
LargerView::LargerView(PictureGridModel &model, PreviewCache &previews, int tile, QWidget *parent)
    : QDialog(parent), m_model(model), m_previews(previews)
{
    setObjectName(u"largerView"_s);
    setWindowTitle(u"Larger view"_s);
    setModal(true);
    const ThemeColors &colors = AppTheme::current().colors;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.surface);
    setPalette(palette);
    setAutoFillBackground(true);

    m_title = styledLabel(TextStyle::titleMedium);
    m_title->setObjectName(u"largerViewTitle"_s);
    // File names are shown as written, even when they contain something that looks like markup.
    m_title->setTextFormat(Qt::PlainText);
    m_position = styledLabel(TextStyle::bodySmall);
    m_position->setObjectName(u"largerViewPosition"_s);
    setForeground(m_position, colors.onSurfaceVariant);
    m_previous = makeIconButton(Glyph::chevronLeft, u"Previous (Left arrow)"_s);
    m_previous->setObjectName(u"largerViewPrevious"_s);
    // Without focus on the buttons, the arrow keys reach keyPressEvent instead of moving the focus
    // from button to button.
    m_previous->setFocusPolicy(Qt::NoFocus);
    connect(m_previous, &QToolButton::clicked, this, [this] { showTile(m_tile - 1); });
    m_next = makeIconButton(Glyph::chevronRight, u"Next (Right arrow)"_s);
    m_next->setObjectName(u"largerViewNext"_s);
    m_next->setFocusPolicy(Qt::NoFocus);
    connect(m_next, &QToolButton::clicked, this, [this] { showTile(m_tile + 1); });
    auto *close = makeIconButton(Glyph::close, u"Close (Escape)"_s);
    close->setObjectName(u"largerViewClose"_s);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_title, 1);
    top->addWidget(m_position, 0, Qt::AlignVCenter);
    top->addWidget(m_previous);
    top->addWidget(m_next);
    top->addWidget(close);

    // The picture is painted by the dialog itself into this space, scaled to fit it.
    m_pictureSpace = new QWidget;
    m_pictureSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pictureSpace->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_details = styledLabel(TextStyle::bodyMedium);
    m_details->setObjectName(u"largerViewDetails"_s);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    m_note = styledLabel(TextStyle::bodySmall);
    m_note->setObjectName(u"largerViewNote"_s);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    setForeground(m_note, colors.onSurfaceVariant);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    column->addLayout(top);
    column->addWidget(m_pictureSpace, 1);
    column->addWidget(m_details);
    column->addWidget(m_note);

    // Pictures of other groups arrive here too, neighbours among them, and are ignored. The range
    // is tested first because the model may hold fewer tiles by now than when m_tile was set.
    const auto shownNow = [this](const QString &objectId) {
        if (m_tile < m_model.tileCount() && objectId == GroupChoice::groupKey(m_model.unitOfTile(m_tile)))
            display(m_tile);
    };
    connect(&m_previews, &PreviewCache::arrived, this, shownNow);
    connect(&m_previews, &PreviewCache::largeArrived, this, shownNow);
    // Over most of the window, never past it.
    if (parent) {
        const QSize room = parent->window()->size();
        // Nine tenths of the window: 1000 by 700 gives 900 by 630. In small windows the floors of
        // 320 and 280 take over.
        resize(std::max(320, room.width() * 9 / 10), std::max(280, room.height() * 9 / 10));
    }
    // With an empty model the upper bound would be -1, below the lower one, which std::clamp does
    // not allow; the inner max makes it 0.
    display(std::clamp(tile, 0, std::max(0, m_model.tileCount() - 1)));
}

void LargerView::showTile(int tile)
{
    // Callers pass m_tile - 1 or m_tile + 1 unchecked and rely on this test. The shown tile is
    // refused as well, so tileShown tells only of a real change.
    if (tile < 0 || tile >= m_model.tileCount() || tile == m_tile)
        return;
    display(tile);
    Q_EMIT tileShown(tile);
}

void LargerView::display(int tile)
{
    m_tile = tile;
    if (m_model.tileCount() == 0)
        return;
    const MediaUnit &unit = m_model.unitOfTile(tile);
    const QString &id = GroupChoice::groupKey(unit);
    const bool video = unit.primary().kind() == MediaKind::video;
    // The full picture once it is read; the small preview, scaled up, until then.
    if (!video) {
        // The dialog's longer side in device pixels, up to the limit: 1000 by 700 at a ratio of
        // 1.5 asks for 1500, while 2000 by 1200 at a ratio of 2 would need 4000 and asks for 2560.
        const int side = std::min(kLargestSide, static_cast<int>(std::max(width(), height()) * devicePixelRatioF()));
        m_previews.wantLarge(id, unit.primary().name(), unit.primary().size(), side);
    }
    // No full picture is requested for a video, so it counts as notAsked and keeps the small
    // preview.
    const PreviewCache::Large large = video ? PreviewCache::Large::notAsked : m_previews.largeState(id);
    m_picture = large == PreviewCache::Large::picture ? m_previews.largePicture(id) : m_previews.picture(id);
    // This group's picture first, then its neighbours', so that walking finds them ready.
    QStringList wanted{id};
    // The next group goes before the previous one, and a missing neighbour is left out: tile 4 of
    // ten asks for 4, 5, 3, tile 0 for 0, 1.
    if (tile + 1 < m_model.tileCount())
        wanted << GroupChoice::groupKey(m_model.unitOfTile(tile + 1));
    if (tile > 0)
        wanted << GroupChoice::groupKey(m_model.unitOfTile(tile - 1));
    m_previews.want(wanted);

    const QModelIndex index = m_model.index(m_model.tileRow(tile));
    m_title->setText(unit.primary().name());
    // Tiles count from 0, the text from 1: tile 0 of 12 reads "1 of 12".
    m_position->setText(formatCount(tile + 1) + u" of "_s + formatCount(m_model.tileCount()));
    // The grid's tooltip has one fact per line; here they run on in one text, with a dot between
    // them.
    QString details = index.data(Qt::ToolTipRole).toString();
    details.replace(u'\n', u" \u00b7 "_s);
    m_details->setText(details);
    // The first case that fits wins, so their order matters. The pause is tested before the
    // reading state, or a read held up by a transfer would be described as going on. The last case
    // is a photo with only its small preview, where the file's size decides which reason is given.
    QString note;
    if (large == PreviewCache::Large::picture)
        note.clear();
    else if (m_previews.paused() && (m_picture.isNull() || large == PreviewCache::Large::reading))
        note = u"The picture is shown once the transfer no longer reads the phone."_s;
    else if (large == PreviewCache::Large::reading)
        note = u"Reading the full picture from the phone\u2026"_s;
    else if (m_picture.isNull())
        note = m_previews.state(id) == PreviewCache::State::none ? u"The phone has no picture of this file."_s
                                                                 : u"Waiting for the picture from the phone\u2026"_s;
    else if (video)
        note = u"The video's preview frame, as small as the phone gives it; its length is not in the phone's list."_s;
    else
        note = unit.primary().size() > PreviewCache::kMaxWholeBytes
            ? u"The phone's small preview, scaled up: the file is too large to be copied only to be shown."_s
            : u"The phone's small preview, scaled up: the full picture could not be read or is of a kind not shown here."_s;
    m_note->setText(note);
    m_previous->setEnabled(tile > 0);
    m_next->setEnabled(tile + 1 < m_model.tileCount());
    setAccessibleName(unit.primary().name());
    setAccessibleDescription(details);
    // The picture belongs to no child widget, so the dialog itself has to be repainted.
    update();
}

void LargerView::keyPressEvent(QKeyEvent *event)
{
    // Handled keys return at once; the others go on to QDialog, which closes on Escape. In an
    // empty model End asks for tile -1, which showTile refuses.
    switch (event->key()) {
    case Qt::Key_Left: showTile(m_tile - 1); return;
    case Qt::Key_Right: showTile(m_tile + 1); return;
    case Qt::Key_Home: showTile(0); return;
    case Qt::Key_End: showTile(m_model.tileCount() - 1); return;
    default: break;
    }
    QDialog::keyPressEvent(event);
}

QRect LargerView::pictureRect() const
{
    // The space is laid out as a direct child of the dialog, so its geometry is already in the
    // coordinates paintEvent uses.
    const QRect space = m_pictureSpace->geometry();
    // A picture keeps its shape; the plain tile is a square.
    QSize size = m_picture.isNull() ? QSize(1, 1) : m_picture.size();
    // Grows or shrinks to the largest size that fits: 1600 by 800 in a space of 800 by 600 becomes
    // 800 by 400, centred below.
    size.scale(space.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(space.center());
    return rect;
}

void LargerView::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // An empty model has no group at m_tile whose file type the plain tile could show.
    if (m_model.tileCount() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect rect = pictureRect();
    if (m_picture.isNull())
        paintPictureTile(painter, rect, {}, fileTypeOf(m_model.unitOfTile(m_tile).primary().name()), 8);
    else
        painter.drawImage(rect, m_picture);
}

// Only scales the picture at hand anew; a full picture for the new size is not requested until
// display runs again.
void LargerView::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    update();
}

} // namespace tarvane::app
