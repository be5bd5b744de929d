#include "app/application.h"
#include "app/splash_screen.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <vector>

using namespace tonkelo;

// The application must come from create_application, so this test builds it
// itself, with a competing style on the command line.
class AppStyleTest : public QObject {
    Q_OBJECT

private slots:
    void command_line_style_does_not_win_over_fusion() {
        // Otherwise the argument would not compete with anything.
        QVERIFY(QStyleFactory::keys().contains(QStringLiteral("Windows"), Qt::CaseInsensitive));
        QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    }

    // The installed files are named after this id; a desktop that finds no
    // entry of that name shows a generic icon and cannot group the windows.
    void desktop_file_name_is_the_application_id() {
        QCOMPARE(app_id(), QStringLiteral(TONKELO_APP_ID));
        QCOMPARE(QGuiApplication::desktopFileName(), app_id());
    }

    void windows_get_the_icon_at_every_drawn_size() {
        const QList<QSize> sizes = app_icon().availableSizes();
        for (const int n : {48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(n, n)), qPrintable(QString::number(n)));
        }
        // Neither the splash nor the main window sets an icon of its own.
        const SplashScreen splash;
        QCOMPARE(splash.windowIcon().availableSizes(), sizes);
        QCOMPARE(splash.windowIcon().pixmap(48).size(), QSize(48, 48));
    }
};

int main(int argc, char* argv[]) {
    std::vector<char*> args(argv, argv + argc);
    char style_option[] = "-style";
    char style_name[] = "windows";
    args.push_back(style_option);
    args.push_back(style_name);
    args.push_back(nullptr);
    int app_argc = argc + 2;

    const auto app = create_application(app_argc, args.data());
    AppStyleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "app_style_test.moc"
