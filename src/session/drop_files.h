// Readers and writers of the ten drop-file formats that hosts hand the door.
// Each reader takes its file from DropFilePath, sets DropFileType first and
// fills the session record; failures go to ReportError with the reader's
// place number. Each writer turns the record back into the same file.
#pragma once

#include <string_view>

namespace gazette {

struct Door;

// Returns when `path` names a readable file; otherwise shows "Error reading
// System File!!" locally and reports error 53 at `place`.
void CheckDropFile(Door& door, std::string_view path, int place);

void ReadPcboardSys(Door& door);
void ReadUsersSys(Door& door);
void ReadPcbDat(Door& door);
void ReadDoorSys(Door& door);
void ReadCallInfo(Door& door);
void ReadUserInfo(Door& door);
void ReadDorInfo(Door& door);
void ReadSfDoors(Door& door);
void ReadTriBbs(Door& door);
void ReadChainTxt(Door& door);
void ReadGtUser(Door& door);
// Also records the connection the file hands over in Door::host.
void ReadDoor32Sys(Door& door);

void WritePcboardSys(Door& door);
void WriteUsersSys(Door& door);
void WriteDoorSys(Door& door);
void WriteCallInfo(Door& door);
void WriteDorInfo(Door& door);
void WriteSfDoors(Door& door);
void WriteUserInfo(Door& door);
void WriteTriBbs(Door& door);

// Runs the writer for DropFileType. Types 5, 9 and 11 have none (true,
// nothing written); false for a type outside 1-11.
bool WriteDropFile(Door& door);

}  // namespace gazette
