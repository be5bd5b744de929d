// What the user reads about each kind of audio fault.
#include "window/fault_text.h"

#include <QtTest>

using namespace tonkelo;

class TestFaultText : public QObject {
    Q_OBJECT

private slots:
    void every_fault_has_its_own_sentence() {
        QStringList seen;
        for (AudioFault f : {AudioFault::no_input, AudioFault::device_busy, AudioFault::bad_format,
                             AudioFault::server_silent, AudioFault::server_lost,
                             AudioFault::interrupted, AudioFault::runaway, AudioFault::other}) {
            const QString text = fault_text(f, QString());
            // What is wrong, a dash, what to do; no brackets without a detail.
            QVERIFY2(text.contains(QStringLiteral(" – ")), qPrintable(text));
            QVERIFY(!text.contains(u'('));
            QVERIFY2(!seen.contains(text), qPrintable(text));
            seen.append(text);
        }
    }

    void detail_follows_in_brackets() {
        const QString text = fault_text(AudioFault::no_input, QStringLiteral("Invalid device"));
        QCOMPARE(text,
                 fault_text(AudioFault::no_input, QString()) + QStringLiteral(" (Invalid device)"));
    }
};

QTEST_GUILESS_MAIN(TestFaultText)
#include "fault_text_test.moc"
