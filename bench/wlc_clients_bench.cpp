// Controller-client benchmark: one cycle of a large controller's client table (5000 clients over
// 500 access-point radios) through the client reader's processing and vanished step, on the GUI
// thread with the member hidden, rows in an unchanged and in a shuffled order. The peer's figure
// is Net-SNMP's snmpbulkwalk of the same table columns from a simulated controller.
// Arguments: clients (5000), radios (500), cycles (5).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "support/unixhost.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCWLC.h"

namespace {

// A member without a list view: the callbacks do nothing, and the constructor marks it as not
// shown. The cycles thus measure the reader's work on its records and not any drawing.
class HiddenMember : public CGroupMemberCommon {
public:
    HiddenMember() : CGroupMemberCommon(nullptr, "wlc") { SetShown(false); }
    void DeselectAll() override {}
    void SelectItemLV() override {}
    void BecomeVisible(bool) override {}
    void BecomeInvisible() override {}
};

// One row of the simulated table. The index is the tail of the row's OIDs and holds the MAC bytes
// in decimal, so it must be rebuilt whenever the MAC changes.
struct Client {
    std::string index;
    uint8_t mac[6];
    uint8_t ap[6];
    uint32_t ifc;
};

// The columns of a cycle: client MAC, name, signal, state, interface, AP MAC, network.
const char* const kArcs[] = {"1", "3", "5", "11", "14", "17", "8"};

std::vector<Client> MakeClients(int clients, int radios)
{
    std::vector<Client> all;
    for (int i = 0; i < clients; ++i) {
        Client c;
        // Clients go round the radios in turn, and two neighbouring radios form one access point:
        // with 500 radios, client 501 lands on radio 1, which is interface 1 of access point 0.
        int radio = i % radios;
        c.mac[0] = 0x02;
        c.mac[1] = 0xc0;
        c.mac[2] = 0xff;
        // The low 24 bits of i make the MAC unique. Client 5000 ends in 00 13 88 and has the index
        // "2.192.255.0.19.136".
        c.mac[3] = static_cast<uint8_t>(i >> 16);
        c.mac[4] = static_cast<uint8_t>(i >> 8);
        c.mac[5] = static_cast<uint8_t>(i);
        c.ap[0] = 0x02;
        c.ap[1] = 0xc0;
        c.ap[2] = 0xde;
        c.ap[3] = 0xaa;
        // Two bytes hold the access point's number, enough for 65,536 of them; radio 499 belongs
        // to number 249.
        c.ap[4] = static_cast<uint8_t>((radio / 2) >> 8);
        c.ap[5] = static_cast<uint8_t>(radio / 2);
        c.ifc = static_cast<uint32_t>(radio % 2);
        char index[64];
        std::snprintf(index, sizeof index, "%u.%u.%u.%u.%u.%u", c.mac[0], c.mac[1], c.mac[2], c.mac[3], c.mac[4],
                      c.mac[5]);
        c.index = index;
        all.push_back(c);
    }
    return all;
}

// The column is a position in kArcs and not the arc itself: column 2 is arc 5, and column 6, arc
// 8, takes the default branch. A change in the order of kArcs has to be repeated here and in
// ValueFile.
VarValue Value(const Client& c, int column)
{
    VarValue v;
    switch (column) {
    // The length is passed because a MAC may contain zero bytes; the fourth byte is zero for every
    // client below 65,536.
    case 0: v.SetOctets(reinterpret_cast<const char*>(c.mac), 6); break;
    case 1: v.SetText("client"); break;
    case 2: v.SetNumber(40); break;
    case 3: v.SetNumber(3); break;
    case 4: v.SetNumber(c.ifc); break;
    case 5: v.SetOctets(reinterpret_cast<const char*>(c.ap), 6); break;
    default: v.SetText("Office"); break;
    }
    return v;
}

double Ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Stores one cycle's values in the reader column by column, as a walk delivers them (the rows
// are made in the order of the first column); the time it took in *store. Then the end marker
// and the timed processing.
double Cycle(CWLCClientCreator& reader, const std::vector<Client>& order, double* store)
{
    // The store time includes building the OID strings, not just the reader's own work.
    auto t0 = std::chrono::steady_clock::now();
    for (int column = 0; column < 7; ++column) {
        std::string prefix = std::string("1.1.73.100.1.") + kArcs[column] + ".";
        for (const Client& c : order) {
            std::string oid = prefix + c.index;
            reader.Update(oid.c_str(), oid.c_str(), Value(c, column));
        }
    }
    // Belongs to the store time: it ends the delivery of the values, before the end marker is
    // sent.
    reader.UpdateFinished();
    *store = Ms(t0);
    // The null first argument and the empty value form the end marker. It is sent between the two
    // timers, so its cost is in neither figure.
    reader.Update(nullptr, "1.1", VarValue());
    auto t1 = std::chrono::steady_clock::now();
    reader.UpdateFinished();
    return Ms(t1);
}

// The simulated controller's value file with the same columns.
std::string ValueFile(const std::vector<Client>& clients)
{
    std::string text = "# root .1.3.6.1.4.1.32473.11\n";
    std::vector<Client> sorted = clients;
    // Sorted by MAC bytes, which is also the numeric order of the indexes, so OIDs ascend within a
    // column as a walk expects. Comparing the index strings would put "10" before "2".
    std::sort(sorted.begin(), sorted.end(),
              [](const Client& a, const Client& b) { return std::lexicographical_compare(a.mac, a.mac + 6, b.mac, b.mac + 6); });
    for (int column = 0; column < 7; ++column) {
        for (const Client& c : sorted) {
            char line[160];
            const char* base = ".1.3.6.1.4.1.32473.11.1.73.100.1.";
            switch (column) {
            case 0:
            case 5: {
                const uint8_t* m = column == 0 ? c.mac : c.ap;
                std::snprintf(line, sizeof line, "%s%s.%s octet %02X %02X %02X %02X %02X %02X\n", base, kArcs[column],
                              c.index.c_str(), m[0], m[1], m[2], m[3], m[4], m[5]);
                break;
            }
            case 1: std::snprintf(line, sizeof line, "%s3.%s string client\n", base, c.index.c_str()); break;
            case 6: std::snprintf(line, sizeof line, "%s8.%s string Office\n", base, c.index.c_str()); break;
            // Columns 2, 3 and 4. The numbers repeat those in Value, so that the peer transfers
            // the same data the reader processes.
            default:
                std::snprintf(line, sizeof line, "%s%s.%s integer %u\n", base, kArcs[column], c.index.c_str(),
                              column == 2 ? 40u : column == 3 ? 3u : c.ifc);
            }
            text += line;
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    int clients = argc > 1 ? std::atoi(argv[1]) : 5000;
    int radios = argc > 2 ? std::atoi(argv[2]) : 500;
    int cycles = argc > 3 ? std::atoi(argv[3]) : 5;
    // Text that is no number becomes 0 through atoi and ends here too. Zero radios would otherwise
    // divide by zero in MakeClients, and zero cycles would spoil the averages.
    if (clients < 1 || radios < 1 || cycles < 1)
        return 2;
    std::vector<Client> all = MakeClients(clients, radios);

    // A message-only window, never visible; it just gives the reader an owner handle.
    HWND owner = CreateWindowA("STATIC", "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    HiddenMember member;
    CListWLCClients list;
    // Declared after the member and the list it gets pointers to, so it is destroyed before them.
    CWLCClientCreator reader(owner, &member, nullptr, true, &list);
    double store = 0, storeSum = 0;
    // Kept out of the averages because the reader starts empty here, while later cycles meet the
    // records of the one before.
    double first = Cycle(reader, all, &store);
    double unchanged = 0;
    for (int i = 0; i < cycles; ++i) {
        unchanged += Cycle(reader, all, &store);
        storeSum += store;
    }
    unchanged /= cycles;
    double shuffled = 0;
    // The fixed seed gives the same sequence of shuffled orders on every run of one build, so runs
    // can be compared.
    std::mt19937 random(47);
    for (int i = 0; i < cycles; ++i) {
        // Each round shuffles a fresh copy; the unshuffled list is needed again for the peer's
        // value file.
        std::vector<Client> order = all;
        std::shuffle(order.begin(), order.end(), random);
        // The store time is overwritten and not summed; the printed store average comes from the
        // unchanged cycles alone.
        shuffled += Cycle(reader, order, &store);
    }
    shuffled /= cycles;
    std::printf("clients %d over %d radios, member hidden, %d cycles each\n", clients, radios, cycles);
    std::printf("first cycle (views made): %.1f ms\n", first);
    std::printf("unchanged order: %.1f ms per cycle (goal: below 100 ms, %.2f of it)\n", unchanged, unchanged / 100.0);
    std::printf("shuffled order: %.1f ms per cycle\n", shuffled);
    std::printf("storing a cycle's values into rows before it (not part of the goal): %.1f ms\n", storeSum / cycles);
    std::printf("records kept: %u clients, %u tracked\n", list.CountOf(&member), reader.GetIndex().GetPreviousCount());

    // the peer: the simulated controller answering the same columns to Net-SNMP's snmpbulkwalk
    skytest::TempDir dir;
    std::string values = dir.file("clients.values");
    // The file has to be complete before the agent starts, since the agent's configuration names
    // it.
    skytest::WriteFile(values, ValueFile(all));
    skytest::SnmpAgent agent({"rocommunity public 127.0.0.0/8", skytest::SimDeviceLine(skytest::HostPath(values))});
    if (!agent.Start()) {
        std::printf("snmpd did not start: %s\n", agent.Log().c_str());
        return 1;
    }
    std::string target = "127.0.0.1:" + std::to_string(agent.port());
    double walk = 0;
    for (const char* arc : kArcs) {
        auto t0 = std::chrono::steady_clock::now();
        // Each column is a separate walk, so the peer's time includes starting the shell and the
        // tool seven times. With 50 repetitions a request, 5000 rows take at least 100 requests
        // per column. Output is discarded so that printing it doesn't count.
        skytest::HostShell("snmpbulkwalk -v2c -c public -Cr50 " + target + " .1.3.6.1.4.1.32473.11.1.73.100.1." + arc +
                               " >/dev/null",
                           120000);
        walk += Ms(t0);
    }
    // A ratio below 1 means the processing is faster than the walk: 20 ms against 200 ms prints
    // 0.100. Without a measured walk time it prints 0.
    std::printf("peer: snmpbulkwalk of the same %d columns %.1f ms; processing/peer ratio unchanged %.3f, shuffled %.3f\n",
                7, walk, walk > 0 ? unchanged / walk : 0.0, walk > 0 ? shuffled / walk : 0.0);
    DestroyWindow(owner);
    return 0;
}
