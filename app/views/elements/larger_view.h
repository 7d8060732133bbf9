#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QToolButton;

namespace tarvane::app {

class PictureGridModel;
class PreviewCache;

// One group of the picture grid, larger, over the window: its full picture (the preview the grid holds, scaled up,
// until the full one is read), with the group's name, kind, date, size and other files. Left and Right walk the
// groups in the grid's order, Escape closes.
//
// Everything it shows comes through the cache, which reads the device for a full picture only on demand, one at a
// time, bounded in size, and never while a run reads the device. A video shows the phone's preview frame.
class LargerView : public QDialog
{
    Q_OBJECT
public:
    // tile: in the model's shown order. The model and the cache must outlive the view.
    LargerView(PictureGridModel &model, PreviewCache &previews, int tile, QWidget *parent = nullptr);

    // The group shown, in the model's shown order.
    [[nodiscard]] int tile() const { return m_tile; }
    // Shows another group; one past either end stays where it is.
    void showTile(int tile);
    [[nodiscard]] const QImage &picture() const { return m_picture; }

Q_SIGNALS:
    void tileShown(int tile);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void display(int tile);
    [[nodiscard]] QRect pictureRect() const;

    PictureGridModel &m_model;
    PreviewCache &m_previews;
    int m_tile = 0;
    QImage m_picture;
    QLabel *m_title = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_details = nullptr;
    QLabel *m_note = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QWidget *m_pictureSpace = nullptr;
};

} // namespace tarvane::app
