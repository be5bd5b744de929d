#include "app/startup.h"

#include <QApplication>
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
