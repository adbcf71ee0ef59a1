// Choosing, opening, creating and deleting exchanges: the year dialog and the file
// picker that select an exchange file, the opening of the chosen file with its name
// index and calendar, and the three "Börse" commands "Laden", "Erzeugen" and
// "Löschen" / "Ja".
#pragma once
#include <cstdint>
#include <string>

namespace kurvan::store {

// Results of SelectExchange besides 0 (the file exists and opens) and the DOS error
// code of opening it (> 0; 2: the file does not exist).
inline constexpr int kSelectNotExchange = -3;  // characters after the point not "000".."999"
inline constexpr int kSelectCancelled = -4;    // Esc in the year field, or no file chosen
inline constexpr int kSelectBadYear = -5;      // year outside 1900 to 2899

// Asks for the year (when askYear), then lets the user pick or type an exchange file of
// that year in path. On return fileName is upper case (also on failure) and path is the
// directory shown last; the caller puts both back when it does not accept the result.
// Sets CurrentYear to the year of the chosen name.
int SelectExchange(std::string& path, std::string& fileName, bool askYear);

// Opens the exchange named by the exchange state's path and file name: first stock in
// the record buffer, calendar of CurrentYear. An empty file is not loaded (message 5,
// file name emptied).
void OpenExchange();

// Asked by every command before it changes the loaded exchange. An exchange that may
// not be written (opened for reading only: it can be looked at, charted, analysed and
// listed) is put to the user as a write-protected medium, in the critical-error box: the
// user may remove the protection and try again, which opens the file for writing, or
// give up. False when nothing may change.
bool MayChangeExchange();

// "Börse" / "Laden" (code 1).
void LoadExchangeCommand();
// "Börse" / "Erzeugen" (code 2): a new exchange, filled by AddStocks.
void CreateExchangeCommand();
// "Börse" / "Löschen" / "Ja" (code 9): deletes the loaded exchange and its index file.
void DeleteExchangeCommand();

// Records that still fit on the drive of the exchange path: free bytes div 2255 - 5
// (negative when the free space is unknown).
std::int64_t RoomInRecords();
// Where RoomInRecords learns the free bytes of a directory (tests put a full or a
// nearly full disk here).
using DiskFreeSource = std::int64_t (*)(const std::string& dir);
extern DiskFreeSource DiskFreeOf;
// Tells the user why a file could not be created or written (the message of its cause,
// app/services/filefailures.h). True when the user asked to try again.
bool ReportWriteFailure(int dosResult);

}  // namespace kurvan::store
