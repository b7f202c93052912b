// The table of the walk benchmarks: 1,000 rows of 8 columns below the maker's arc, served by
// snmpd to the community "public" and to one SNMPv3 authPriv user.
#pragma once

namespace walktable {

constexpr int kRows = 1000;
constexpr int kColumns = 8;
// the table's entry; column c of row r is kEntry.c.r
constexpr char kEntry[] = "1.3.6.1.4.1.32473.21.2.1";
constexpr char kCommunity[] = "public";
// SNMPv3 users, one password for authentication and privacy: the device tree takes SHA-1 and
// AES-128 for an engine of another maker, a table view of a device nobody polls SHA-256 and
// AES-256
constexpr char kUser[] = "walkbench";
constexpr char kUser256[] = "walkview";
constexpr char kPassword[] = "walkbench-pass";

}  // namespace walktable
