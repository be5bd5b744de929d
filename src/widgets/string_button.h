#pragma once

#include "widgets/palette.h"

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QString>

#include <array>

class QPainter;

namespace tonkelo {

// Round, checkable button for one guitar string: note letter large, string number small.
class StringButton : public QPushButton {
    Q_OBJECT

public:
    explicit StringButton(const QString& note, int string, QWidget* parent = nullptr);

    // Fixed at construction, so that nothing can change them behind a painted button.
    const QString note_name;
    const int string_num;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum Look { NORMAL, HOVERED, CHECKED };
    void _draw(QPainter& painter, Look look) const;
    const QImage& _face(Look look);

    bool _focus_ring = false;
    // Each look drawn over the background, for the size and pixel ratio it was
    // drawn at: the window repaints every button on every block.
    std::array<QImage, 3> _faces;
};

} // namespace tonkelo
