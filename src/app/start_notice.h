#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;

namespace tonkelo {

// The small window shown while the sound server keeps the start waiting. It
// only says so and offers to quit; it goes away when the start goes on.
class StartNotice : public QWidget {
    Q_OBJECT

public:
    inline static const QString TEXT = QStringLiteral("Serwer dźwięku nie odpowiada – czekam…");
    inline static const QString HINT_TEXT =
        QStringLiteral("Tonkelo otworzy się, gdy serwer znów odpowie.");
    inline static const QString QUIT_TEXT = QStringLiteral("Zakończ");

    explicit StartNotice(QWidget* parent = nullptr);

    // Closes the window without asking to quit: the start went on.
    void dismiss();

signals:
    // The quit button, or the window closed by the user.
    void quit_requested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool _closing_by_program = false;
};

} // namespace tonkelo
