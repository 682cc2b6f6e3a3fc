#pragma once

#include <string>
#include <vector>

// The system's print queues, through the CUPS command-line clients found on
// PATH ("lpstat", "lp"). Each program is started directly, never through a
// shell, with every argument an element of its own; each run is bounded.
namespace Platform {

// The names of the queues ("lpstat -e"). False, with the reason in error,
// when the client cannot be run or fails; an empty list is no failure.
bool ListPrintQueues(std::vector<std::string>& queues, std::string& error);

// Hands file to queue ("lp -d QUEUE -- FILE"). False, with the client's
// message in error, when it cannot be started, fails or does not end in
// time.
bool SubmitPrintJob(const std::string& queue, const std::string& file, std::string& error);

// A new empty file of the temporary folder (TMPDIR, else /tmp) for one
// print job, ending in ".pdf"; "" when none could be made.
std::string MakePrintFile();

// Runs argv[0] (found on PATH) with its arguments, its output and error
// text collected (at most 64 kB), for at most timeoutMs; the exit code, or
// -1 when it could not be started or was stopped for taking too long.
int RunCollected(const std::vector<std::string>& argv, std::string& output, int timeoutMs);

} // namespace Platform
