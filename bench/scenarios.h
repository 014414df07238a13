// The measurements of the suite, each measured on the real binary from
// outside. Each adds its rows to the report, or a failed row saying why it
// could not finish.
#pragma once

#include "node.h"
#include "report.h"

namespace bench {

void RunSession(const Settings& settings, Report& report);       // memory per node
void RunIdle(const Settings& settings, Report& report);          // idle cost
void RunLatency(const Settings& settings, Report& report);       // key-to-echo latency
void RunStartup(const Settings& settings, Report& report);       // start-up
void RunOutput(const Settings& settings, Report& report);        // writes and bytes per screen
void RunKeyCalls(const Settings& settings, Report& report);      // system calls per echoed key
void RunNodeMemory(const Settings& settings, Report& report);    // PSS with 200 nodes at the menu
void RunConsole(const Settings& settings, Report& report);       // sysop console bytes
void RunReaderMemory(const Settings& settings, Report& report);  // paging a large file
void RunReaderInstructions(const Settings& settings, Report& report);  // counted, per page
void RunManyNodes(const Settings& settings, Report& report);     // 1,000 nodes at once
void RunTransfer(const Settings& settings, Report& report);      // Zmodem through the relay

// Helpers shared by the scenarios.
// A fresh copy of the sample news in `dir`.
void CopyNews(const Settings& settings, const std::string& dir);
// A door on node `node` in its own folder under the work folder, already
// past the probe and the greeting, waiting at the menu prompt.
DoorRun DoorAtMenu(const Settings& settings, const std::string& name, const std::string& newsDir,
                   bool sysopConsole = false);
// Ends a door at the menu with Q and reaps it; returns its exit record.
struct ExitRecord;
ExitRecord QuitAndReap(DoorRun& run);

}  // namespace bench
