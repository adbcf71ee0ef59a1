// The printer LPT1 as a spool: a print job is a program (the command in KURVAN_PRINTER,
// default `lp`) that reads the listing as UTF-8 text on its standard input; the job is
// complete when the listing's stream is closed and the program has ended well. A
// printer that cannot take the text (no command, one that cannot start, ends early,
// hangs up its input or is killed) is "not ready": the write raises the critical-error
// interrupt for the device LPT1, as DOS does; retrying starts the command again and
// goes on with the text not yet taken, giving up answers 150 + 2. A hung-up input never
// ends the program (no SIGPIPE).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/dosfile.h"

namespace kurvan::platform {

// The device's header, as the critical-error handler names it.
const dos::DeviceHeader& PrinterDevice();

// The printer command from KURVAN_PRINTER (default "lp") in words: blanks separate
// them, single or double quotes keep blanks inside one word; nothing else is
// interpreted (no shell).
std::vector<std::string> PrinterCommand();
std::vector<std::string> SplitCommandWords(std::string_view text);

class PrintJob {
 public:
  PrintJob() = default;
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
  ~PrintJob();  // ends a job still open as Close would, without asking anyone

  // Writes code page 437 text (line feeds and form feeds stay as they are). The first
  // write starts the command. 0, or 152 when the printer stayed not ready.
  int Write(std::string_view cp437);
  // Hands the rest over, closes the command's input and waits for it: 0 when it ended
  // with status 0, else 152 (not ready; nothing is retried, the text is gone).
  int Close();
  bool IsOpen() const { return pid_ > 0; }

 private:
  int Start();
  int Flush();
  // Ends the command's input and waits for it: true when it ended with status 0.
  bool Finish();

  pid_t pid_ = -1;
  int fd_ = -1;  // the write end of the command's standard input
  std::string pending_;  // UTF-8 not yet handed over
};

}  // namespace kurvan::platform
