// The file dialogs' filters are written the way the parameter and firmware code has always
// written them ("*.PAR|*.PAR|*.*|*.*": description, pattern, description, pattern...).
#pragma once

#include <QString>
#include <string_view>

namespace touch {

// "*.PAR|*.PAR|*.*|*.*" -> "*.PAR (*.PAR *.par);;*.* (*)". Patterns match either case, as
// they do on the file systems the filters were written for; "*.*" means every file.
[[nodiscard]] QString QtFileFilter(std::string_view pipeFilter);

}  // namespace touch
