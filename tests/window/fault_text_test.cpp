// What the user reads about each kind of audio fault.
#include "window/fault_text.h"

#include <QtTest>

using namespace tonkelo;

// Checks the Polish sentences that tell the user about an audio fault, with no window and no
// sound. One test holds fault_text to a distinct sentence for each listed kind, one splits
// fault_sentence at its dash into cause and advice, and one fixes how a detail is added to the
// end.
class TestFaultText : public QObject {
    Q_OBJECT

private slots:
    void every_fault_has_its_own_sentence() {
        QStringList seen;
        // The kinds are listed by hand, so a new AudioFault value is covered only once it is added
        // here.
        for (AudioFault f :
             {AudioFault::no_input, AudioFault::no_server, AudioFault::device_busy,
              AudioFault::bad_format, AudioFault::server_silent, AudioFault::server_lost,
              AudioFault::interrupted, AudioFault::runaway, AudioFault::other}) {
            const QString text = fault_text(f, QString());
            // What is wrong, a dash, what to do; no brackets without a detail.
            QVERIFY2(text.contains(QStringLiteral(" – ")), qPrintable(text));
            QVERIFY(!text.contains(u'('));
            // Checked before the append, so a sentence meets only those of earlier kinds and never
            // itself.
            QVERIFY2(!seen.contains(text), qPrintable(text));
            seen.append(text);
        }
    }

    // Each sentence names what the user can act on and what to do.
    void sentences_say_what_to_do_data() {
        QTest::addColumn<AudioFault>("fault");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("action");
        QTest::newRow("no server at start") << AudioFault::no_server << "serwera dźwięku"
                                            << "znów Tonkelo";
        QTest::newRow("stalled server") << AudioFault::server_silent << "serwer dźwięku"
                                        << "kliknij START";
        QTest::newRow("server gone") << AudioFault::server_lost << "serwera dźwięku"
                                     << "kliknij START";
        QTest::newRow("no such input") << AudioFault::no_input << "wejścia"
                                       << "wybierz inne";
    }
    void sentences_say_what_to_do() {
        QFETCH(AudioFault, fault);
        QFETCH(QString, cause);
        QFETCH(QString, action);
        const QStringList parts = fault_sentence(fault).split(QStringLiteral(" – "));
        // QCOMPARE leaves the test when it fails, so a sentence without the dash never gets as far
        // as reading parts[1].
        QCOMPARE(parts.size(), 2);
        QVERIFY2(parts[0].contains(cause), qPrintable(parts[0]));
        QVERIFY2(parts[1].contains(action), qPrintable(parts[1]));
    }

    void detail_follows_in_brackets() {
        const QString text = fault_text(AudioFault::no_input, QStringLiteral("Invalid device"));
        QCOMPARE(text,
                 fault_text(AudioFault::no_input, QString()) + QStringLiteral(" (Invalid device)"));
    }
};

QTEST_GUILESS_MAIN(TestFaultText)
#include "fault_text_test.moc"
