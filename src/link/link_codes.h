// The request codes of the front-end link. 1000 to 1055 go from the front
// end to the interpreter, which serves them in its dispatcher; 2000 to 2053
// go from the interpreter to the front end. Each is named after the task
// operation behind it. Every request gets one reply: `reply_ok` with the
// reply's items or `reply_error` with an error code; a code the receiver
// does not know is answered `reply_error` with `unknown_code_error`.
#pragma once

#include "link/link_packet.h"

namespace kova::link::code {

// Requests of the front end.
constexpr LINK_COMMAND_CODE AllocateTaskMemory = 1000;
// The numbers travel in the packet header's 16-bit `command` field, so both ends must agree on
// them: a new request takes a free number, and an existing one keeps its own.
constexpr LINK_COMMAND_CODE GetTaskSize = 1001;
constexpr LINK_COMMAND_CODE StartAPL = 1002;
constexpr LINK_COMMAND_CODE EndTask = 1003;
constexpr LINK_COMMAND_CODE InputLine = 1004;
constexpr LINK_COMMAND_CODE WSNotEmpty = 1005;
constexpr LINK_COMMAND_CODE GetWSState = 1006;
constexpr LINK_COMMAND_CODE GetQuadPW = 1007;
constexpr LINK_COMMAND_CODE SetQuadPW = 1008;
constexpr LINK_COMMAND_CODE GetQuadIO = 1009;
constexpr LINK_COMMAND_CODE GetTimeFormat = 1010;
constexpr LINK_COMMAND_CODE CountNames = 1011;
constexpr LINK_COMMAND_CODE ListNames = 1012;
constexpr LINK_COMMAND_CODE GetObject = 1013;
constexpr LINK_COMMAND_CODE PutObject = 1014;
constexpr LINK_COMMAND_CODE CountSymbols = 1015;
constexpr LINK_COMMAND_CODE OpenSymbolTable = 1016;
constexpr LINK_COMMAND_CODE CloseSymbolTable = 1017;
constexpr LINK_COMMAND_CODE GetNextSymbol = 1018;
constexpr LINK_COMMAND_CODE FindSymbol = 1019;
constexpr LINK_COMMAND_CODE GetSymbolName = 1020;
constexpr LINK_COMMAND_CODE GetSymbolType = 1021;
constexpr LINK_COMMAND_CODE GetFunctionFlags = 1022;
constexpr LINK_COMMAND_CODE CanChartSymbol = 1023;
constexpr LINK_COMMAND_CODE CheckQuadLXDefined = 1024;
constexpr LINK_COMMAND_CODE GetQuadMountWidth = 1025;
constexpr LINK_COMMAND_CODE GetQuadMount = 1026;
constexpr LINK_COMMAND_CODE SetQuadMount = 1027;
constexpr LINK_COMMAND_CODE GetExternalFunctionDescriptor = 1028;
constexpr LINK_COMMAND_CODE GetStopLines = 1029;
constexpr LINK_COMMAND_CODE SetStop = 1030;
constexpr LINK_COMMAND_CODE IsSIDamaged = 1031;
constexpr LINK_COMMAND_CODE GetSI = 1032;
constexpr LINK_COMMAND_CODE GetSymbolDisplay = 1033;
constexpr LINK_COMMAND_CODE GetSymbolWSEntry = 1034;
constexpr LINK_COMMAND_CODE GetSymbolTypeRank = 1035;
// 1036 is left out of this list because `link::attention` in link_packet.h has that value; a
// request given 1036 could not be told from the attention signal by its code.
constexpr LINK_COMMAND_CODE EndFullScreenEdit = 1037;
constexpr LINK_COMMAND_CODE MakePackagedWS = 1038;
constexpr LINK_COMMAND_CODE AssignVariable = 1039;
constexpr LINK_COMMAND_CODE CanEditSymbol = 1040;
constexpr LINK_COMMAND_CODE GetVariablePropertiesText = 1041;
constexpr LINK_COMMAND_CODE GetClassMemberList = 1042;
constexpr LINK_COMMAND_CODE CreateEmptyClass = 1043;
constexpr LINK_COMMAND_CODE GetNamedClassProperty = 1044;
constexpr LINK_COMMAND_CODE GetNamedInstanceProperty = 1045;
constexpr LINK_COMMAND_CODE GetMemberDetails = 1046;
constexpr LINK_COMMAND_CODE SetMemberDetails = 1047;
constexpr LINK_COMMAND_CODE ReparentClass = 1048;
constexpr LINK_COMMAND_CODE EraseNamedMember = 1049;
constexpr LINK_COMMAND_CODE GetObjectClassName = 1050;
constexpr LINK_COMMAND_CODE GetFixTime = 1051;
constexpr LINK_COMMAND_CODE GetNameInformation = 1052;
constexpr LINK_COMMAND_CODE GetNameDisplay = 1053;
constexpr LINK_COMMAND_CODE GetNameWSEntry = 1054;
constexpr LINK_COMMAND_CODE GetArrayExport = 1055;

// Requests of the interpreter.
constexpr LINK_COMMAND_CODE EndSession = 2000;
constexpr LINK_COMMAND_CODE GetInitialSettings = 2001;
constexpr LINK_COMMAND_CODE CGet = 2002;
constexpr LINK_COMMAND_CODE GetCurLine = 2003;
constexpr LINK_COMMAND_CODE Linein = 2004;
constexpr LINK_COMMAND_CODE FlushBuffer = 2005;
constexpr LINK_COMMAND_CODE QuadCC = 2006;
constexpr LINK_COMMAND_CODE CursorAdd = 2007;
constexpr LINK_COMMAND_CODE GetCursorAddress = 2008;
constexpr LINK_COMMAND_CODE NewWSID = 2009;
constexpr LINK_COMMAND_CODE StartFSE = 2010;
constexpr LINK_COMMAND_CODE QuickChart = 2011;
constexpr LINK_COMMAND_CODE OpenPendingWindow = 2012;
constexpr LINK_COMMAND_CODE SetErrorColour = 2013;
constexpr LINK_COMMAND_CODE SetPFKey = 2014;
constexpr LINK_COMMAND_CODE GetPFKey = 2015;
constexpr LINK_COMMAND_CODE QwiSetProperty = 2016;
constexpr LINK_COMMAND_CODE QwiGetProperty = 2017;
constexpr LINK_COMMAND_CODE R1000Events = 2018;
constexpr LINK_COMMAND_CODE CheckVisibleWindow = 2019;
constexpr LINK_COMMAND_CODE QWSelfRead = 2020;
constexpr LINK_COMMAND_CODE FunctionStopped = 2021;
constexpr LINK_COMMAND_CODE QuadHC = 2022;
constexpr LINK_COMMAND_CODE ExecuteExternal = 2023;
constexpr LINK_COMMAND_CODE ExecuteCommand = 2024;
// From here to `Lock` (2025 to 2051) the requests are served by `APLTaskRemote::serve_files`.
// `OpenFile` carries a path and an fopen mode and is answered with a result and a stream handle,
// which `ReadFile`, `WriteFile`, `SeekFile` and `CloseFile` take as their first item.
constexpr LINK_COMMAND_CODE OpenFile = 2025;
constexpr LINK_COMMAND_CODE ReadFile = 2026;
constexpr LINK_COMMAND_CODE WriteFile = 2027;
constexpr LINK_COMMAND_CODE SeekFile = 2028;
constexpr LINK_COMMAND_CODE CloseFile = 2029;
constexpr LINK_COMMAND_CODE DeleteFile = 2030;
constexpr LINK_COMMAND_CODE ReadWSOpen = 2031;
// Answered with two integers: 0 and the size in bytes, or -1 and -1 when the workspace cannot be
// opened or measured.
constexpr LINK_COMMAND_CODE SizeWS = 2032;
constexpr LINK_COMMAND_CODE DeleteWS = 2033;
// The reply names two paths, the final one and the temporary one that was opened, since the
// interpreter writes to the second and does the renaming itself afterwards.
constexpr LINK_COMMAND_CODE WriteWSOpen = 2034;
constexpr LINK_COMMAND_CODE OpenDir = 2035;
// Each call returns the next name of the folder that `OpenDir` opened; result 1 with an empty name
// ends the listing.
constexpr LINK_COMMAND_CODE GetNextWS = 2036;
constexpr LINK_COMMAND_CODE CloseDir = 2037;
// Carries no handle: the text is for the last file error the front end kept, so it has to be asked
// for before another failing request replaces that error.
constexpr LINK_COMMAND_CODE ErrorText = 2038;
constexpr LINK_COMMAND_CODE QuadLib = 2039;
// `Create` and `Open` answer with a file descriptor, or -1, not with a stream handle. The two
// kinds of number are kept in separate tables, so a handle from `OpenFile` must not be passed to
// `Read`, `Write` or `Close`.
constexpr LINK_COMMAND_CODE Create = 2040;
constexpr LINK_COMMAND_CODE Open = 2041;
constexpr LINK_COMMAND_CODE Close = 2042;
constexpr LINK_COMMAND_CODE Remove = 2043;
// A 64-bit offset goes as two 32-bit integers, high half first, and the new position comes back
// the same way.
constexpr LINK_COMMAND_CODE LSeek = 2044;
constexpr LINK_COMMAND_CODE Read = 2045;
constexpr LINK_COMMAND_CODE Write = 2046;
constexpr LINK_COMMAND_CODE Rename = 2047;
constexpr LINK_COMMAND_CODE Resize = 2048;
constexpr LINK_COMMAND_CODE NType = 2049;
constexpr LINK_COMMAND_CODE NReadType = 2050;
constexpr LINK_COMMAND_CODE Lock = 2051;
constexpr LINK_COMMAND_CODE QwiGetPropertyInto = 2052;
constexpr LINK_COMMAND_CODE ExecuteExternalInto = 2053;

// Both bounds are inclusive. The range also contains 1036, the attention signal, so lying inside
// it does not prove that a code is one of the requests above.
constexpr LINK_COMMAND_CODE first_front_end = 1000, last_front_end = 1055;
// No number is skipped here: 2000 to 2053 are 54 codes. A request added at the end must raise
// `last_interpreter` too.
constexpr LINK_COMMAND_CODE first_interpreter = 2000, last_interpreter = 2053;

}  // namespace kova::link::code

namespace kova::link {
// NONCE ERROR: the answer to a code the receiver does not serve.
constexpr int unknown_code_error = 24;
// Arrays longer than this are not sent over the link.
constexpr uint64_t max_array_bytes = 10485760;
}  // namespace kova::link
