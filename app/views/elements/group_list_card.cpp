#include "app/views/elements/group_list_card.h"

#include "app/views/app_theme.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/material_icons.h"
#include "app/views/elements/picture_tile.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvane::app {

int nameRoomOf(int textWidth, int nameNeeds, int outcomeNeeds)
{
    if (nameNeeds + outcomeNeeds <= textWidth)
        return std::min(nameNeeds, textWidth);
    return std::min(nameNeeds, std::max(textWidth / 3, textWidth - outcomeNeeds));
}

namespace {

constexpr int kPadding = 6;
constexpr int kGap = 12;

// Paints a line: the picture tile, then the name with what happened, and the group's other files below.
class GroupLineDelegate : public QAbstractItemDelegate
{
public:
    explicit GroupLineDelegate(QObject *parent)
        : QAbstractItemDelegate(parent)
        , m_nameFont(AppTheme::current().font(TextStyle::titleSmall))
        , m_wordsFont(AppTheme::current().font(TextStyle::bodyMedium))
        , m_othersFont(AppTheme::current().font(TextStyle::bodySmall))
    {
    }

    [[nodiscard]] int lineHeight() const
    {
        return QFontMetrics(m_nameFont).height() + QFontMetrics(m_othersFont).height() + 2 * kPadding + 4;
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, lineHeight()}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ThemeColors &colors = AppTheme::current().colors;
        const QRect rect = option.rect;
        const bool failed = index.data(GroupListModel::FailedRole).toBool();
        const bool opens = !index.data(GroupListModel::TargetRole).toString().isEmpty();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        // The current line is ringed while the list has the focus (Enter opens it); a line that opens lights up
        // under the pointer.
        const QRectF band = QRectF(rect).adjusted(1.5, 0.5, -1.5, -0.5);
        if (opens && option.state.testFlag(QStyle::State_MouseOver)) {
            QPainterPath shape;
            shape.addRoundedRect(band, 8, 8);
            painter->fillPath(shape, colors.surfaceVariant);
        }
        if (option.state.testFlag(QStyle::State_HasFocus))
            paintFocusRing(*painter, band, 8);

        const int side = rect.height() - 2 * kPadding;
        const QRect tile(rect.left() + kPadding, rect.top() + kPadding, side, side);
        const int textLeft = tile.right() + 1 + kGap;
        const int textWidth = std::max(0, rect.right() - kPadding - textLeft);

        if (!index.data(GroupListModel::GroupedRole).toBool()) {
            // A line about no device file: a sign in place of a picture, and the line as it is.
            const Glyph glyph = failed ? Glyph::errorOutline : Glyph::infoOutline;
            painter->setFont(MaterialIcons::font(std::max(16, side / 2)));
            painter->setPen(failed ? colors.error : colors.onSurfaceVariant);
            painter->drawText(tile, Qt::AlignCenter, MaterialIcons::text(glyph));
            painter->setFont(m_wordsFont);
            painter->setPen(failed ? colors.error : colors.onSurface);
            const QString line = index.data(GroupListModel::NameRole).toString();
            painter->drawText(QRect(textLeft, rect.top(), textWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(m_wordsFont).elidedText(line, Qt::ElideRight, textWidth));
            painter->restore();
            return;
        }

        paintPictureTile(*painter, tile, index.data(Qt::DecorationRole).value<QImage>(),
                         index.data(GroupListModel::FileTypeRole).toString(), 6);

        const QString name = index.data(GroupListModel::NameRole).toString();
        const QString words = index.data(GroupListModel::WordsRole).toString();
        const QString others = index.data(GroupListModel::OthersRole).toString();
        const QFontMetrics nameMetrics(m_nameFont);
        const QFontMetrics wordsMetrics(m_wordsFont);
        const QFontMetrics othersMetrics(m_othersFont);
        // One line alone sits in the middle; with the other files below, the two share the height.
        const int blockHeight = nameMetrics.height() + (others.isEmpty() ? 0 : 2 + othersMetrics.height());
        const int top = rect.top() + (rect.height() - blockHeight) / 2;
        const QRect first(textLeft, top, textWidth, nameMetrics.height());

        // The outcome (the words up to the first ";") stays in view: a long name is shortened for it, down to a
        // third of the width; further words take what is left.
        const QString outcome = words.section(u';', 0, 0);
        const int nameNeeds = nameMetrics.horizontalAdvance(name);
        const int nameRoom = nameRoomOf(textWidth, nameNeeds,
                                        outcome.isEmpty() ? 0 : wordsMetrics.horizontalAdvance(outcome) + kGap);
        // Only a name that needs more than its room is shortened: elidedText cuts one given its own rounded width.
        const QString shownName = nameNeeds <= nameRoom ? name : nameMetrics.elidedText(name, Qt::ElideMiddle, nameRoom);
        const int nameWidth = nameMetrics.horizontalAdvance(shownName);
        painter->setFont(m_nameFont);
        painter->setPen(colors.onSurface);
        painter->drawText(first, Qt::AlignLeft | Qt::AlignVCenter, shownName);
        const int wordsLeft = first.left() + nameWidth + kGap;
        const int wordsWidth = first.right() - wordsLeft;
        if (wordsWidth > wordsMetrics.horizontalAdvance(QStringLiteral("W..."))) {
            painter->setFont(m_wordsFont);
            painter->setPen(failed ? colors.error : colors.onSurfaceVariant);
            painter->drawText(QRect(wordsLeft, first.top(), wordsWidth, first.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              wordsMetrics.elidedText(words, Qt::ElideRight, wordsWidth));
        }
        if (!others.isEmpty()) {
            painter->setFont(m_othersFont);
            painter->setPen(colors.onSurfaceVariant);
            painter->drawText(QRect(textLeft, first.bottom() + 3, textWidth, othersMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, othersMetrics.elidedText(others, Qt::ElideRight, textWidth));
        }
        painter->restore();
    }

private:
    QFont m_nameFont;
    QFont m_wordsFont;
    QFont m_othersFont;
};

} // namespace

GroupListCard::GroupListCard(QWidget *parent)
    : QFrame(parent)
    , m_model(new GroupListModel(this))
    , m_view(new QListView)
    , m_shownLater(new QTimer(this))
{
    setObjectName(QStringLiteral("Card"));
    setAttribute(Qt::WA_StyledBackground);

    auto *delegate = new GroupLineDelegate(m_view);
    m_view->setItemDelegate(delegate);
    m_view->setModel(m_model);
    // Every line has the same height, so the view lays out tens of thousands of lines without measuring each.
    m_view->setUniformItemSizes(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // Takes focus so the arrow, page and Home/End keys move through it and Enter opens the current line.
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setAccessibleName(QStringLiteral("Transfer log"));
    m_view->setAccessibleDescription(QStringLiteral("One line per photo or video with what happened to it; Enter opens it"));
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setMouseTracking(true);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_view);
    m_view->setMinimumHeight(delegate->lineHeight() * kLinesAtLeast + 2 * m_view->frameWidth() + 4);

    // Double-click and Enter both arrive as an activation.
    connect(m_view, &QListView::activated, this, [this](const QModelIndex &index) {
        const QString path = index.data(GroupListModel::TargetRole).toString();
        if (!path.isEmpty())
            Q_EMIT openRequested(path);
    });

    // Asked once the view has settled: a scroll moves many rows, and a new list is laid out after its reset.
    m_shownLater->setSingleShot(true);
    m_shownLater->setInterval(0);
    connect(m_shownLater, &QTimer::timeout, this, [this] { Q_EMIT linesShown(keysOnScreen()); });
    const auto showLater = [this] { m_shownLater->start(); };
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, showLater);
    connect(m_model, &QAbstractItemModel::modelReset, this, showLater);
}

bool GroupListCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        m_shownLater->start();
    return QFrame::eventFilter(watched, event);
}

QSize GroupListCard::sizeHint() const
{
    return {QFrame::sizeHint().width(), minimumSizeHint().height()};
}

void GroupListCard::setLog(const LogList &log)
{
    m_model->setLog(log);
}

QStringList GroupListCard::keysOnScreen() const
{
    QStringList keys;
    const int height = m_view->viewport()->height();
    QModelIndex index = m_view->indexAt(QPoint(1, 1));
    for (int row = index.isValid() ? index.row() : 0; row < m_model->rowCount(); ++row) {
        const QModelIndex at = m_model->index(row);
        if (m_view->visualRect(at).top() >= height)
            break;
        const QString key = at.data(GroupListModel::KeyRole).toString();
        if (!key.isEmpty())
            keys << key;
    }
    return keys;
}

} // namespace tarvane::app
