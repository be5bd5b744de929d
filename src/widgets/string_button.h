#pragma once

#include <QPushButton>
#include <QString>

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
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tonkelo
