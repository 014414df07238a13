// Readers and writers of the drop-file formats that hosts hand the door,
// one source file a format (the format table in drop_file_formats.h lists
// them). Each reader takes its file from DropFilePath, sets DropFileType
// first and fills the session record; each writer turns the record back into
// the same file. A failure is thrown as a DropFileError (drop_file_error.h)
// with the reader's or writer's place; the door layer reports it.
#pragma once

#include <string_view>

namespace gazette {

class FileSystem;
struct Door;

// Returns when `path` names a readable file; otherwise throws the missing
// drop file (error 53) at `place`.
void CheckDropFile(FileSystem& files, std::string_view path, int place);

void ReadPcboardSys(Door& door);
void ReadUsersSys(Door& door);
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
