/*
 * Presents the picture grid to assistive technology as a list with one child per model row,
 * headings and tiles alike. The factory wraps a grid widget in a PictureGridAccessible, whose
 * child() creates an item object on first request and keeps its id in a map held by the view;
 * later requests and indexOfChild() work from that same map. An item remembers a row number, not a
 * model index, so the map has to be emptied before rows are renumbered. Actions travel the other
 * way, from the item to the view's toggle() or its current index.
 */
#include "app/views/elements/picture_grid_accessible.h"

#include "app/views/elements/picture_grid_view.h"

#include <QPointer>

namespace tarvane::app {

namespace {

// One heading or tile, known by its row. Items live in the view's cache and go when the rows are rebuilt.
class GridItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    GridItemAccessible(PictureGridView *view, int row) : m_view(view), m_row(row) {}

    // The QPointer turns null when the view is destroyed, and a rebuild can leave fewer rows than
    // this item's number; either makes the item invalid.
    [[nodiscard]] bool isValid() const override { return m_view && m_row < m_view->model()->rowCount(); }
    [[nodiscard]] QObject *object() const override { return nullptr; }
    [[nodiscard]] QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    [[nodiscard]] QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    [[nodiscard]] QAccessibleInterface *child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    [[nodiscard]] QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return index().data(Qt::AccessibleTextRole).toString();
        if (t == QAccessible::Description)
            return index().data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    [[nodiscard]] QAccessible::Role role() const override
    {
        return index().data(PictureGridModel::isHeadingRole).toBool() ? QAccessible::Heading : QAccessible::ListItem;
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.focusable = true;
        state.checkable = true;
        const auto check = index().data(Qt::CheckStateRole).value<Qt::CheckState>();
        state.checked = check == Qt::Checked;
        state.checkStateMixed = check == Qt::PartiallyChecked;
        // Focused needs the keyboard focus in the grid as well; active follows the current row
        // alone.
        state.focused = m_view->hasFocus() && m_view->currentIndex().row() == m_row;
        state.active = m_view->currentIndex().row() == m_row;
        // visualRect() is in viewport coordinates, so a row scrolled out of view no longer meets
        // the viewport's own rectangle.
        state.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(index()));
        state.offscreen = state.invisible;
        return state;
    }
    [[nodiscard]] QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_view->visualRect(index());
        return {m_view->viewport()->mapToGlobal(local.topLeft()), local.size()};
    }

    // The result is a void pointer, so the cast must come first: the action base is the second one
    // and lies at another address than the object itself.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    [[nodiscard]] QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (name == toggleAction() || name == pressAction())
            m_view->toggle(m_row);
        else if (name == setFocusAction())
            m_view->setCurrentIndex(index());
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    [[nodiscard]] QModelIndex index() const { return m_view->model()->index(m_row, 0); }

    QPointer<PictureGridView> m_view;
    int m_row;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // A null result lets Qt go on to its other factories. The matching class name is what makes
    // the static_cast valid.
    if (className == QLatin1String(PictureGridView::staticMetaObject.className()) && object && object->isWidgetType())
        return new PictureGridAccessible(static_cast<PictureGridView *>(object));
    return nullptr;
}

} // namespace

PictureGridAccessible::PictureGridAccessible(PictureGridView *view) : QAccessibleWidget(view, QAccessible::List) {}

PictureGridView *PictureGridAccessible::view() const
{
    return static_cast<PictureGridView *>(widget());
}

int PictureGridAccessible::childCount() const
{
    return view()->model()->rowCount();
}

QAccessibleInterface *PictureGridAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // The subscript adds a zero id for a row not asked for before, and zero marks it as
    // unregistered. Holding a reference writes the new id straight into the view's map.
    QAccessible::Id &id = view()->accessibleItems()[index];
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(new GridItemAccessible(view(), index));
    return QAccessible::accessibleInterface(id);
}

int PictureGridAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Searches the items created so far; an interface that is not among them gives -1.
    const QAccessible::Id wanted = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
    const auto &items = view()->accessibleItems();
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it.value() == wanted)
            return it.key();
    }
    return -1;
}

QAccessibleInterface *PictureGridAccessible::childAt(int x, int y) const
{
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(point);
    return index.isValid() ? child(index.row()) : nullptr;
}

void PictureGridAccessible::install()
{
    // The static's initialiser runs on the first call alone, so repeated calls add no second
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace tarvane::app
