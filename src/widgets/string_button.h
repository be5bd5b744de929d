#pragma once

#include <QImage>
#include <QPushButton>
#include <QString>

#include <array>

class QPainter;

namespace tonkelo {

class Backdrop;

// Round, checkable button for one guitar string: note letter large, string number small.
class StringButton : public QPushButton {
    Q_OBJECT

public:
    explicit StringButton(const QString& note, int string, QWidget* parent = nullptr);

    // Fixed at construction, so that nothing can change them behind a painted button.
    const QString note_name;
    const int string_num;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum Look { NORMAL, HOVERED, CHECKED };
    void draw(QPainter& painter, Look look) const;

    // Inside a window each look is drawn once over what lies behind the button,
    // and a repaint shows it again.
    Backdrop* _backdrop = nullptr;
    std::array<QImage, 3> _looks;
    quint64 _looks_generation = 0;
};

} // namespace tonkelo
