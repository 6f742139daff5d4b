#pragma once
// The program's name and version: the caption of every message box and window that carries the
// program's name, and the product in every User-Agent line. Every layer takes them from here.

namespace trawlix {

inline constexpr const char *ProgramTitle = "Trawlix Link Test";
inline constexpr const char *ProgramVersion = "2.0 beta 4";

} // namespace trawlix
