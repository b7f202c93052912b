// Probe of a new device against a real agent on loopback: the type found from the
// description files, an unknown type, a stopped agent, an SNMPv3 user the agent does not
// know or a wrong password, a name that cannot be resolved; the reports as the user sees them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/common/ZmDlg.h"
#include "source/snmp_fixture.h"
#include "source/zmobjtre.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

namespace {

// The object tree and the SNMP side are set up once for the suite, while agent and address belong
// to the single test. StartAgent fills both and Run reads address, so StartAgent has to come
// first; a second call in the same test replaces the agent.
class Probe : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Frees a tree that another suite of the same process may have left, so that the one
        // loaded next comes from the fixture folder alone.
        xObjTreFree();
        ObjTreInitFolder(skytest::SourcePath("tests/fixtures/dsc").c_str(), "Skyra", "English");
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
    }
    static void TearDownTestSuite()
    {
        // Shut down in the reverse order of the setup: SNMP first, then the object tree.
        xSnmpExit();
        xObjTreFree();
    }
    // An agent that names itself with sysObjectID, with an engine ID when given.
    void StartAgent(const char* sysObjectId, const char* engineHex = nullptr)
    {
        std::vector<std::string> lines = {"rocommunity public 127.0.0.1", std::string("sysobjectid ") + sysObjectId,
                                          "createUser skyv3 SHA-256 authpass-256 AES-256 privpass-256",
                                          "rouser skyv3 priv"};
        // Given "80007ED9800100000001" the line becomes "exactEngineID 0x80007ED9800100000001";
        // with null the configuration names no engine ID.
        if (engineHex)
            lines.push_back(std::string("exactEngineID 0x") + engineHex);
        // An agent from an earlier call is destroyed here, before Start runs the new one.
        agent.reset(new skytest::SnmpAgent(lines));
        // The port is asked for only after a successful start, because a failed ASSERT returns
        // from this function.
        ASSERT_TRUE(agent->Start()) << agent->Log();
        CIPAddress a;
        a.FromString("127.0.0.1");
        address = CIPAddressPort(a, static_cast<uint16_t>(agent->port()));
    }
    // Returns the probe's PROBE_ code and leaves the type's name in type. With report true the
    // outcome can open a box that waits for an answer, so a BoxAnswer has to exist before the
    // call.
    int Run(const CSNMPUser& access, bool report, const char* hostName = "", int kind = PROBE_KIND_ANY)
    {
        // Cleared first, so that a type found by an earlier call cannot pass for this one's; the
        // unsupported row of the WLAN test expects "".
        type[0] = 0;
        return xDlgProbeNewDevice(nullptr, hostName, address, access, type, sizeof type, report, false, kind, false);
    }
    std::unique_ptr<skytest::SnmpAgent> agent;
    CIPAddressPort address;
    char type[64] = "";
};

// The report box's text; answers it with button.
struct BoxAnswer {
    // Declared before driver, so it exists before the callback can write to it and is destroyed
    // after the driver.
    std::string text;
    std::unique_ptr<skytest::DialogDriver> driver;
    // The callback keeps this, so the object must stay where it is while the driver lives.
    explicit BoxAnswer(int button)
        : driver(new skytest::DialogDriver("Skyrameter", [this, button](HWND box) {
              // Read before the button is posted, because the button closes the box and its text
              // goes with it.
              text = skytest::Text(box, 0xFFFF);
              PostMessageA(box, WM_COMMAND, button, 0);
          }))
    {
    }
};

TEST_F(Probe, AKnownTypeIsFoundAnUnknownOneIsNotSupported)
{
    StartAgent(".1.3.6.1.4.1.32473.1.1");
    EXPECT_EQ(Run(CSNMPUser("public", 0, "", 0), false), PROBE_FOUND);
    EXPECT_STREQ(type, "SkyraRouter");
    EXPECT_EQ(Run(CSNMPUser("skyv3", "authpass-256", "privpass-256"), false), PROBE_FOUND);
    // the maker's engine class: SHA-256 and AES-256 are taken
    StartAgent(".1.3.6.1.4.1.32473.1.1", "80007ED9800100000001");
    EXPECT_EQ(Run(CSNMPUser("skyv3", "authpass-256", "privpass-256"), false), PROBE_FOUND);

    StartAgent(".1.3.6.1.4.1.32473.77.1");
    int result;
    BoxAnswer box(IDOK);
    result = Run(CSNMPUser("public", 0, "", 0), true);
    // The driver goes before text is read, so the comparison does not run beside the callback that
    // fills it.
    box.driver.reset();
    EXPECT_EQ(result, PROBE_UNSUPPORTED);
    EXPECT_EQ(box.text, "The device with the address '127.0.0.1' is not supported.");
}

TEST_F(Probe, RefusedSnmpv3AccessIsReported)
{
    // The same wrong password gives two results: PROBE_REFUSED with the agent's default engine ID,
    // PROBE_REFUSED_V3 with this one.
    const char* kMakerEngine = "80007ED9800100000001";  // the maker's marker class 1
    const struct {
        const char* name;
        const char* engineHex;
        CSNMPUser access;
        int result;
        const char* text;  // the report's beginning
    } cases[] = {
        {"unknown user", nullptr, CSNMPUser("nobody", "authpass-256", "privpass-256"), PROBE_REFUSED,
         "The device with the address '127.0.0.1' refused the access."},
        {"wrong password", nullptr, CSNMPUser("skyv3", "wrongpass-256", "privpass-256"), PROBE_REFUSED,
         "The device with the address '127.0.0.1' refused the access."},
        {"wrong password, maker's engine", kMakerEngine, CSNMPUser("skyv3", "wrongpass-256", "privpass-256"),
         PROBE_REFUSED_V3, "The device with the address '127.0.0.1' refused the SNMPv3 access data."},
    };
    for (const auto& c : cases) {
        StartAgent(".1.3.6.1.4.1.32473.1.1", c.engineHex);
        // The answer No leaves the refusal codes as they are; for a missing answer the same button
        // gives PROBE_BUTTON2, as the next test shows.
        BoxAnswer box(IDNO);
        int result = Run(c.access, true);
        box.driver.reset();
        EXPECT_EQ(result, c.result) << c.name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; an empty text, when no box came, fails it.
        EXPECT_EQ(box.text.rfind(c.text, 0), 0u) << c.name << ": " << box.text;
    }
}

TEST_F(Probe, AStoppedAgentAndAnUnresolvableNameGiveNoAnswer)
{
    StartAgent(".1.3.6.1.4.1.32473.1.1");
    // address keeps the port of the stopped agent, so the probe asks where nothing answers any
    // more.
    agent->Stop();
    EXPECT_EQ(Run(CSNMPUser("public", 0, "", 0), false), PROBE_NO_ANSWER);

    BoxAnswer box(IDNO);
    // The top-level domain .invalid is reserved and does not resolve. The report then names the
    // host name, not the address.
    int result = Run(CSNMPUser("public", 0, "", 0), true, "no-such-device.invalid");
    box.driver.reset();
    EXPECT_EQ(result, PROBE_BUTTON2) << "no turns the missing answer into 2";
    EXPECT_EQ(box.text, "No response from a device named 'no-such-device.invalid'. Do you want to repeat the input?");
}

TEST_F(Probe, TheWlanEditionNamesAccessPointsAndControllers)
{
    // kind is what the user asked for, result what the device is. A mismatch still yields the
    // type: 32473.2.210 asked for as a controller gives PROBE_ACCESS_POINT and "SWAP210", plus a
    // box.
    const struct {
        const char* sysObjectId;
        int kind;
        int result;
        const char* type;
        const char* box;  // the report, none when empty
    } cases[] = {
        {".1.3.6.1.4.1.32473.2.110", PROBE_KIND_ACCESS_POINT, PROBE_ACCESS_POINT, "SWAP110", ""},
        {".1.3.6.1.4.1.32473.3.50", PROBE_KIND_CONTROLLER, PROBE_CONTROLLER, "SWC50", ""},
        {".1.3.6.1.4.1.32473.2.210", PROBE_KIND_CONTROLLER, PROBE_ACCESS_POINT, "SWAP210",
         "The device with the address '127.0.0.1' is an access point."},
        {".1.3.6.1.4.1.32473.3.10", PROBE_KIND_ACCESS_POINT, PROBE_CONTROLLER, "SWC10",
         "The device with the address '127.0.0.1' is a WLAN controller."},
        {".1.3.6.1.4.1.32473.1.1", PROBE_KIND_ACCESS_POINT, PROBE_UNSUPPORTED, "",
         "The device with the address '127.0.0.1' is not supported."},
    };
    // The switch outlasts the test, so it is turned off again below. The loop uses EXPECT only, so
    // a failed case does not skip that.
    xDlgProbeSetWlanEdition(true);
    for (const auto& c : cases) {
        StartAgent(c.sysObjectId);
        std::unique_ptr<BoxAnswer> box;
        // Rows without a report get no driver, as there is no box to answer.
        if (c.box[0])
            box.reset(new BoxAnswer(IDOK));
        int result = Run(CSNMPUser("public", 0, "", 0), true, "", c.kind);
        // The comma operator orders the two steps: the driver is destroyed first, then the text is
        // copied.
        std::string text = box ? (box->driver.reset(), box->text) : "";
        EXPECT_EQ(result, c.result) << c.sysObjectId;
        EXPECT_STREQ(type, c.type) << c.sysObjectId;
        // Only as much of the text as c.box is long is compared, so any further words of the
        // report do not matter.
        EXPECT_EQ(text.substr(0, std::strlen(c.box)), c.box) << c.sysObjectId;
    }
    xDlgProbeSetWlanEdition(false);
}

}  // namespace
