// Each format's reader and writer by name, run as the door runs them: on the
// host's files (the harness's folder), through the format list.
#pragma once

#include <string>

#include "session/door.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_io.h"
#include "session/drop_file_support.h"

namespace gazette {

inline const DropFileFormat& FormatNamed(int type) { return *FormatOfType(type); }

// The format's writer, its files written to the host's.
inline void WriteDropFileAs(Door& door, const DropFileFormat& format) {
  WriteDropOutputs(door.os.files, door.host, format.write(door.rec, door.os.clock.Now()));
}

inline void ReadPcboardSys(Door& door) { ReadDropFile(door, FormatNamed(kDropPcboardSys)); }
inline void ReadUsersSys(Door& door) { ReadDropFile(door, FormatNamed(kDropUsersSys)); }
inline void ReadDoorSys(Door& door) { ReadDropFile(door, FormatNamed(kDropDoorSys)); }
inline void ReadCallInfo(Door& door) { ReadDropFile(door, FormatNamed(kDropCallInfo)); }
inline void ReadChainTxt(Door& door) { ReadDropFile(door, FormatNamed(kDropChainTxt)); }
inline void ReadDorInfo(Door& door) { ReadDropFile(door, FormatNamed(kDropDorInfo)); }
inline void ReadSfDoors(Door& door) { ReadDropFile(door, FormatNamed(kDropSfDoors)); }
inline void ReadUserInfo(Door& door) { ReadDropFile(door, FormatNamed(kDropUserInfo)); }
inline void ReadGtUser(Door& door) { ReadDropFile(door, FormatNamed(kDropGtUser)); }
inline void ReadTriBbs(Door& door) { ReadDropFile(door, FormatNamed(kDropTriBbs)); }
inline void ReadDoor32Sys(Door& door) { ReadDropFile(door, FormatNamed(kDropDoor32Sys)); }

inline void WritePcboardSys(Door& door) { WriteDropFileAs(door, FormatNamed(kDropPcboardSys)); }
inline void WriteUsersSys(Door& door) { WriteDropFileAs(door, FormatNamed(kDropUsersSys)); }
inline void WriteDoorSys(Door& door) { WriteDropFileAs(door, FormatNamed(kDropDoorSys)); }
inline void WriteCallInfo(Door& door) { WriteDropFileAs(door, FormatNamed(kDropCallInfo)); }
inline void WriteDorInfo(Door& door) { WriteDropFileAs(door, FormatNamed(kDropDorInfo)); }
inline void WriteSfDoors(Door& door) { WriteDropFileAs(door, FormatNamed(kDropSfDoors)); }
inline void WriteUserInfo(Door& door) { WriteDropFileAs(door, FormatNamed(kDropUserInfo)); }
inline void WriteTriBbs(Door& door) { WriteDropFileAs(door, FormatNamed(kDropTriBbs)); }

// The door's check that the drop file is there, among the call's files.
inline void CheckDropFile(FileSystem& fileSystem, const std::string& path, int place) {
  HostDropFiles files(fileSystem);
  dropfile::CheckDropFile(files, path, place);
}

}  // namespace gazette
