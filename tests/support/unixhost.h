// Running host (Linux) programs from a test program, under Wine or natively:
// shell commands, and a Net-SNMP agent that a test starts and stops itself.
#pragma once
#include <string>
#include <vector>

namespace skytest {

// Host path of a file the test program can name ("Z:\tmp\x" -> "/tmp/x"; a Wine drive
// path through the prefix). Natively the path itself.
std::string HostPath(const std::string& path);

// Runs "/bin/sh -c command" on the host and waits up to timeoutMs for it to end.
// Returns its exit status, or -1 when it could not start or did not end in time.
// The command's output is stored in *output when given (stdout and stderr).
int HostShell(const std::string& command, int timeoutMs = 20000, std::string* output = nullptr);

// What a host client printed on stdout, or when that is empty, on stderr (the reason it
// failed). A loopback port is reused quickly: a datagram meant for a stopped peer may reach
// the client's own port, and the complaint it prints on stderr stays out of the answer.
std::string HostQuery(const std::string& command, int timeoutMs = 20000);

// Single-quoted for the host shell.
std::string ShellQuote(const std::string& text);

// An snmpd on 127.0.0.1 (and ::1 when ipv6) at a free port, with the given extra
// configuration lines (rocommunity, createUser, rouser, pass_persist, exactEngineID...).
// Another IPv4 loopback address (127.0.0.2, ...) lets several agents share one port.
// The persistent folder survives Restart(), which raises the engine boots.
class SnmpAgent {
public:
    explicit SnmpAgent(std::vector<std::string> configLines, bool ipv6 = false,
                       std::string address = "127.0.0.1");
    ~SnmpAgent();
    SnmpAgent(const SnmpAgent&) = delete;
    SnmpAgent& operator=(const SnmpAgent&) = delete;

    bool Start();     // false when snmpd did not answer in time (log in Log())
    void Stop();
    bool Restart() { Stop(); return Start(); }
    int port() const { return port_; }
    // The port of the next Start (0: a free one is picked).
    void SetPort(int port) { port_ = port; }
    const std::string& address() const { return address_; }
    std::string Log() const;
    const std::string& hostDir() const { return hostDir_; }   // the agent's own folder

private:
    int StartOnce();

    std::vector<std::string> config_;
    bool ipv6_;
    std::string address_;
    int port_ = 0;
    bool running_ = false;
    std::string hostDir_;
};

// Host path of tests/support/peers/<name> in the source tree.
std::string PeerScript(const std::string& name);

// snmpd configuration line that serves the maker's arc 1.3.6.1.4.1.32473 from a fixture
// file of "OID TYPE VALUE" lines (host path), read again whenever it changes.
std::string SimDeviceLine(const std::string& hostFixture);
// The same with a request log ("" for none) and a SET log: one "OID TYPE VALUE" line per
// SET binding that reaches the simulated device (host paths).
std::string SimDeviceLine(const std::string& hostFixture, const std::string& hostRequestLog,
                          const std::string& hostSetLog);
// The lines of a SET log, in order (none while it does not exist).
std::vector<std::string> SimDeviceSets(const std::string& hostSetLog);

// The scripted SNMP peer (peers/snmppeer.py) on 127.0.0.1 at a free port: answers from a
// value file and misbehaves as the JSON script of actions says; it logs one JSON line per
// request (RequestLog()) and ends by itself after lifetimeSeconds.
class ScriptedPeer {
public:
    ScriptedPeer(const std::string& hostValueFile, const std::string& jsonScript, int lifetimeSeconds = 60);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    bool Start();
    int port() const { return port_; }
    std::string RequestLog() const;
private:
    int StartOnce();

    std::string values_, script_, dir_;
    int lifetime_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace skytest
