// Seeded random fuzzing of the readers that take files an administrator or another program
// may have damaged: document templates, report layouts and the report list. Each mutated
// input must either be read or be refused with one of the program's own exceptions; a crash,
// a hang or any other exception is a fault.
//
// The run is fixed by its seed: CORVANE_FUZZ_SEED chooses another seed,
// CORVANE_FUZZ_ITERATIONS another number of inputs per reader. A run also stops after a few
// seconds, so a sanitizer build stays quick; one input that takes far longer is reported as
// a hang, with the seed, and ends the program.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "output/FreeReporter.h"
#include "reportengine/ReportDefs.h"
#include "reportengine/ReportLayout.h"
#include "utils/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

using namespace corvane;
using corvane::test::TempDataFolder;

namespace {

// These two values apply unless the environment variables name others. The seed fixes each
// Mutator's sequence of inputs.
constexpr std::uint64_t kDefaultSeed = 20261214;
constexpr int kDefaultIterations = 20000;
// Each reader's share of a run, and how long one input may take before it counts as a hang.
constexpr auto kRunBudget = std::chrono::seconds(3);
// This limit is far above the run budget, so an input that is merely slow, near the end of a run,
// is not taken for a hang.
constexpr auto kHangLimit = std::chrono::seconds(20);

std::uint64_t fuzzSeed()
{
    bool ok = false;
    // An unset variable, or one that is not an unsigned number, fails the conversion and falls
    // back to the default. An explicit 0 is accepted as a seed.
    const qulonglong seed = qEnvironmentVariable("CORVANE_FUZZ_SEED").toULongLong(&ok);
    return ok ? seed : kDefaultSeed;
}

int fuzzIterations()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("CORVANE_FUZZ_ITERATIONS", &ok);
    // Zero, a negative number or anything that does not parse falls back to the default count.
    return ok && count > 0 ? count : kDefaultIterations;
}

// Ends the program, naming the seed and the input, when one input runs too long.
class HangWatch
{
public:
    // The watcher thread starts in the initializer list. This works only because m_thread is the
    // last member declared, so the mutex, condition variable and flags already exist when watch()
    // first runs.
    explicit HangWatch(const char *reader, std::uint64_t seed)
        : m_reader(reader)
        , m_seed(seed)
        , m_thread([this] { watch(); })
    {}
    // Setting m_done under the lock and then notifying wakes the thread at once, rather than after
    // up to 200 ms. The join ensures the thread is gone before the members it reads are destroyed.
    ~HangWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // Until the first call, m_iteration stays -1, so the time spent before any input is never
    // counted as a hang.
    void startInput(int iteration)
    {
        std::lock_guard lock(m_mutex);
        m_iteration = iteration;
        m_started = std::chrono::steady_clock::now();
    }

private:
    // The loop wakes every 200 ms, or when notified, and measures time from the latest startInput.
    // It measures only while an input has started and the watch is not ending.
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            m_wake.wait_for(lock, std::chrono::milliseconds(200));
            if (!m_done && m_iteration >= 0 &&
                std::chrono::steady_clock::now() - m_started > kHangLimit) {
                std::fprintf(stderr,
                             "%s: input %d of seed %llu ran longer than %lld s "
                             "(CORVANE_FUZZ_SEED=%llu repeats it)\n",
                             m_reader, m_iteration, static_cast<unsigned long long>(m_seed),
                             static_cast<long long>(kHangLimit.count()),
                             static_cast<unsigned long long>(m_seed));
                // abort ends the process without unwinding, so the message is flushed first. A
                // hung read cannot be interrupted from this thread.
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    // Only the pointer is stored, so the text must outlive the watch. The callers pass string
    // literals.
    const char *m_reader;
    std::uint64_t m_seed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    int m_iteration = -1;
    std::chrono::steady_clock::time_point m_started;
    std::thread m_thread;
};

// Byte-level changes to a seed input, with words of the input's own language spliced in.
class Mutator
{
public:
    // The same seed and the same seed list in the same order give the same sequence of inputs.
    // This is why filesOf sorts by name.
    Mutator(std::uint64_t seed, std::vector<QByteArray> seeds, std::vector<QByteArray> words)
        : m_random(seed)
        , m_seeds(std::move(seeds))
        , m_words(std::move(words))
    {}

    QByteArray next()
    {
        QByteArray input = m_seeds[below(m_seeds.size())];
        // Each input is one of the seed inputs with 1 to 8 changes stacked on it.
        const std::size_t changes = 1 + below(8);
        for (std::size_t i = 0; i < changes; ++i)
            mutate(input);
        return input;
    }

private:
    // Returns a value in [0, n), and 0 when n is 0.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(m_random() % n); }
    qsizetype at(const QByteArray &input)
    {
        // This picks a position from 0 to size inclusive, so an insertion can land at the very
        // end. That is why the byte changes below reduce the position modulo the size.
        return qsizetype(below(std::size_t(input.size()) + 1));
    }

    void mutate(QByteArray &input)
    {
        switch (below(9)) {
        case 0: // one byte changed
            if (!input.isEmpty())
                input[at(input) % input.size()] = char(below(256));
            break;
        case 1: // one bit flipped
            if (!input.isEmpty())
                input[at(input) % input.size()] ^= char(1 << below(8));
            break;
        case 2: // a byte inserted
            input.insert(at(input), char(below(256)));
            break;
        case 3: { // a stretch removed
            const qsizetype from = at(input);
            // QByteArray::remove stops at the end of the data, so a length past the end removes
            // just the tail.
            input.remove(from, qsizetype(below(64)));
            break;
        }
        case 4: { // a stretch repeated
            const qsizetype from = at(input);
            // The part is taken before any insertion. For example, "abcdef" with from 2, a length
            // of 3 and two repeats gives "abcdecdecdef".
            const QByteArray part = input.mid(from, qsizetype(below(256)));
            const int times = 1 + int(below(16));
            for (int i = 0; i < times; ++i)
                input.insert(from, part);
            break;
        }
        case 5: // cut off
            input.truncate(at(input));
            break;
        // Two of the nine choices insert a word, so language words come in about twice as often as
        // any other single change.
        case 6: // a word of the language
        case 7:
            input.insert(at(input), m_words[below(m_words.size())]);
            break;
        // Only the choice 8 reaches this default.
        default: { // spliced with another input
            const QByteArray &other = m_seeds[below(m_seeds.size())];
            const qsizetype from = qsizetype(below(std::size_t(other.size()) + 1));
            input.insert(at(input), other.mid(from, qsizetype(below(512))));
            break;
        }
        }
        // Keeps each input small enough that a run covers many of them.
        if (input.size() > 64 * 1024)
            input.truncate(64 * 1024);
    }

    std::mt19937_64 m_random;
    std::vector<QByteArray> m_seeds;
    std::vector<QByteArray> m_words;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty input rather than an error. The report-list
    // test asserts its first seed is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<QByteArray> filesOf(const QString &folder, const QStringList &patterns)
{
    std::vector<QByteArray> contents;
    const QDir dir(folder);
    // Sorting by name keeps the seed order, and with it the whole run, the same from one machine
    // to the next.
    for (const QString &name : dir.entryList(patterns, QDir::Files, QDir::Name))
        contents.push_back(readFile(dir.filePath(name)));
    return contents;
}

// Feeds a reader the mutated inputs. read() returns normally or throws; the program's own
// exceptions are refusals, anything else fails the test with the seed and the input's number.
void fuzz(const char *reader, Mutator &mutator, const std::function<void(const QByteArray &)> &read)
{
    const std::uint64_t seed = fuzzSeed();
    const int iterations = fuzzIterations();
    // Said first, so that a crash, which prints nothing more, can still be repeated.
    std::printf("%s: seed %llu, up to %d inputs\n", reader, static_cast<unsigned long long>(seed),
                iterations);
    std::fflush(stdout);
    // The watch lives until fuzz returns, and its destructor stops and joins the watcher thread.
    HangWatch watch(reader, seed);
    const auto stopAt = std::chrono::steady_clock::now() + kRunBudget;
    int accepted = 0, refused = 0, ran = 0;
    // The run stops at whichever comes first, the iteration count or the time budget. ran counts
    // the inputs actually read.
    for (int i = 0; i < iterations && std::chrono::steady_clock::now() < stopAt; ++i, ++ran) {
        const QByteArray input = mutator.next();
        // Timing starts after the mutation, so only the read itself counts toward the hang limit.
        watch.startInput(i);
        try {
            read(input);
            ++accepted;
        } catch (const Exception &) {
            ++refused;
        } catch (const std::exception &error) {
            ADD_FAILURE() << reader << ": input " << i << " of seed " << seed
                          << " threw a foreign exception: " << error.what()
                          << "\n(CORVANE_FUZZ_SEED=" << seed << " repeats it)\ninput: "
                          << input.toPercentEncoding().left(2000).toStdString();
            // The first foreign exception ends the run, since later inputs add nothing to a fault
            // that is already reported.
            return;
        } catch (...) {
            ADD_FAILURE() << reader << ": input " << i << " of seed " << seed
                          << " threw something unknown\n(CORVANE_FUZZ_SEED=" << seed
                          << " repeats it)\ninput: "
                          << input.toPercentEncoding().left(2000).toStdString();
            return;
        }
    }
    std::printf("%s: %d inputs, %d read, %d refused\n", reader, ran, accepted, refused);
    // This fails only if not even one input was read before the budget ran out.
    EXPECT_GT(ran, 0);
}

// --- Document templates ------------------------------------------------------------------------

class TemplateFuzz : public ::testing::Test
{
protected:
    TemplateFuzz()
    {
        // The C locale keeps number and date formatting the same on every machine. The destructor
        // restores the system locale.
        QLocale::setDefault(QLocale::c());
        // Opening the file for writing creates an empty file. The temporary QFile closes it again
        // at the end of the statement.
        QFile(databasePath).open(QIODevice::WriteOnly);
        connection.open(databasePath);
        // One patient id near the 64-bit limit, so that the sums reach it.
        connection.exec(
            QStringLiteral("CREATE TABLE PATIENTS (PATIENT_ID INTEGER, WARD_ID VARCHAR(10), "
                           "PATIENTNAME VARCHAR(60), FIRSTNAME VARCHAR(30), BIRTHDATE DATETIME, "
                           "ST_ADDRES1 VARCHAR(60), ST_SUBURB VARCHAR(30), ST_PSTCODE VARCHAR(10), "
                           "BALANCE NUMERIC(10,2), WEIGHT DOUBLE)"));
        // The rows hold markup characters, doubled quotes, NULLs, a control character, a character
        // beyond the usual text range and a double near its limit. These are values a rendered
        // template has to carry through.
        connection.exec(QStringLiteral(
            "INSERT INTO PATIENTS VALUES (1, 'A', 'Smith, <Jo> & ''Al''', 'Jo', "
            "'1950-03-05 00:00:00', '1 High St', 'Town', '2000', 12.5, 70.5), "
            "(9223372036854775806, 'A', 'Brown', NULL, NULL, '{\\}', 'Town', NULL, -3.25, NULL), "
            "(2, 'B', 'Green' || char(1) || char(65534), 'x', NULL, NULL, NULL, NULL, NULL, "
            "1e308)"));
        patients.Name = QStringLiteral("qryPatients");
        patients.SetSQL(QStringLiteral("SELECT * FROM PATIENTS ORDER BY WARD_ID"));
        patients.Open();
    }
    ~TemplateFuzz() override { QLocale::setDefault(QLocale::system()); }

    TempDataFolder folder;
    QString databasePath = folder.filePath(QStringLiteral("fuzz.db3"));
    SqliteConnection connection;
    TZQuery patients{&connection};
};

TEST_F(TemplateFuzz, TemplatesAreFilledOrRefused)
{
    std::vector<QByteArray> seeds =
        filesOf(QStringLiteral(CORVANE_TEMPLATE_DIR),
                {QStringLiteral("*.htm"), QStringLiteral("*.xml"), QStringLiteral("*.rtf")});
    seeds.push_back("<r>\\{for qryPatients.WARD_ID\\}<g>\\{qryPatients.WARD_ID\\}\\{for "
                    "qryPatients\\}<p>\\{qryPatients.PATIENTNAME\\}</p>\\{end\\}\\{sum("
                    "qryPatients.PATIENT_ID)\\}\\{avg(qryPatients.BALANCE)\\}</g>\\{end\\}"
                    "\\{count(qryPatients.*)\\}\\{max(qryPatients.WEIGHT)\\}</r>");
    seeds.push_back("{\\rtf1 \\{for qryPatients\\}\\{\\b qryPatients.FIRSTNAME\\}\\par "
                    "\\{end\\}\\{sum(qryPatients.BALANCE)\\}\\{min(qryPatients.BIRTHDATE)\\}}");
    // The two hand-written seeds count toward this, so at least three templates must come from the
    // folder.
    ASSERT_GE(seeds.size(), 5u);
    Mutator mutator(fuzzSeed(), seeds,
                    {"\\{",
                     "\\}",
                     "\\{for qryPatients\\}",
                     "\\{for qryPatients.WARD_ID\\}",
                     "\\{end\\}",
                     "\\{qryPatients.PATIENT_ID\\}",
                     "\\{sum(qryPatients.PATIENT_ID)\\}",
                     "\\{avg(qryPatients.WEIGHT)\\}",
                     "\\{count(qryPatients.*)\\}",
                     "\\{LONGDATE\\}",
                     "\\{date\\}",
                     "\\'e9",
                     "\\u8364?",
                     "\\b ",
                     "{",
                     "}",
                     "\xef\xbf\xbe",
                     "\xed\xa0\x80",
                     "\x01",
                     "("});
    // round is kept across inputs, so the document type cycles HTML, XML, RTF. The same input
    // position always gets the same type for a given seed.
    int round = 0;
    fuzz("template", mutator, [&](const QByteArray &input) {
        // A new reporter for each input keeps any state left by a refused input from reaching the
        // next one.
        TDbFreeReporter reporter;
        const TDocType types[] = {TDocType::dtHtml, TDocType::dtXml, TDocType::dtRtf};
        reporter.SetDocType(types[round++ % 3]);
        reporter.AddDataSet(&patients);
        // The handler answers only LONGDATE and returns false for every other custom tag.
        reporter.OnGetCustomTagValue = [](const QByteArray &tag, QString &value) {
            if (tag != "LONGDATE")
                return false;
            value = QStringLiteral("1 May");
            return true;
        };
        reporter.SplitTemplate(input);
        reporter.Render();
    });
}

// --- Report layouts ----------------------------------------------------------------------------

TEST(LayoutFuzz, LayoutsAreLoadedOrRefused)
{
    std::vector<QByteArray> seeds =
        filesOf(QStringLiteral(CORVANE_TEMPLATE_DIR), {QStringLiteral("*.fr3")});
    for (QByteArray &layout :
         filesOf(QStringLiteral(CORVANE_TEMPLATE_DIR "/rpDispP1"), {QStringLiteral("*.fr3")}))
        seeds.push_back(std::move(layout));
    ASSERT_GE(seeds.size(), 2u);
    Mutator mutator(fuzzSeed(), seeds,
                    {"<",           ">",         "</",    "/>",
                     "=\"",         "\"",        "&amp;", "&#0;",
                     "&#xFFFE;",    "<![CDATA[", "]]>",   "<!DOCTYPE x [<!ENTITY e \"ee\">]>",
                     "&e;",         "-1",        "1e308", "nan",
                     "99999999999", "0",         "\xff",  QByteArray(1, '\0')});
    fuzz("layout", mutator, [](const QByteArray &input) {
        // The input is copied because QBuffer needs a QByteArray it can point to. The buffer is
        // opened read-only on that copy.
        QByteArray bytes = input;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TReportLayout::Load(buffer, QStringLiteral("fuzz.fr3"));
    });
}

// --- The report list ---------------------------------------------------------------------------

TEST(ReportListFuzz, ReportListsAreReadOrRefused)
{
    std::vector<QByteArray> seeds{
        readFile(QStringLiteral(CORVANE_TEMPLATE_DIR "/ReportDefines.dat")),
        "[REPORTNAMEPAGES]\nZeta=rpDispP1\nAlpha=RPDISPP1\n\n[Zeta]\n"
        "ReportName=Scripts\nReportFile=Scripts.fr3\n"
        "rpStartDate=01/01/2020\nrpEndDate=31/01/2020\n"
        "rpClient=1;[0,1,2];qryClients\nrpStore=\"a b\";[3]\n\n"
        "[Alpha]\nReportName=Labels\nrpStore=1;2\n"};
    // This guards against the shipped list being missing, in which case readFile would have
    // returned an empty seed.
    ASSERT_FALSE(seeds.front().isEmpty());
    Mutator mutator(fuzzSeed(), seeds,
                    {"[", "]", "=", "\n", "\r\n", ";", "[REPORTNAMEPAGES]\n",
                     "rpClient=", "rpStartDate=", "ReportName=", "ReportFile=", "\"", "[0,1]", ";[",
                     QByteArray(1, '\0'), "Dispense", "rpDispP1", "-1", "99999999999"});
    fuzz("report list", mutator, [](const QByteArray &input) {
        // The parameters declared here match the names the seed lists use: rpClient, rpStore and
        // the date range.
        TReportDefManager set(nullptr, QStringLiteral("rpDispP1"));
        set.NewParameter(QStringLiteral("Client"), QStringLiteral("ClientID"),
                         TReportParameterType::rptLookup);
        set.NewParameter(QStringLiteral("Store"), QStringLiteral("StoreID"),
                         TReportParameterType::rptText);
        set.NewParameter(QStringLiteral("RxScript"), QStringLiteral("Script"),
                         TReportParameterType::rptPickList);
        set.NewParameterDateRange();
        TOrderedIniFile ini;
        // fromUtf8 turns invalid byte sequences into replacement characters, so the INI reader is
        // given text, not raw bytes.
        ini.LoadFromText(QString::fromUtf8(input));
        // The same parsed INI is read for two report names, one after the other, on one manager.
        set.LoadReportDefsFromIni(QStringLiteral("rpDispP1"), ini);
        set.LoadReportDefsFromIni(QStringLiteral("Dispense"), ini);
    });
}

} // namespace
