#pragma once

#include "PackageWriter.h"

// Writes a package whose one step runs `script` ("script.R"), then ends.
inline bool writeScriptProgram(const QString &package, const QByteArray &script)
{
    return PackageWriter::write(
        package,
        {{"manifest.json", R"({"name": "Script", "kelVersion": 20000, "start": "main.pseq"})"},
         {"main.pseq", R"({"start": "s", "steps": [
              {"id": "s", "type": "start", "nextStep": "run"},
              {"id": "run", "name": "Run", "type": "rscript", "nextStep": "end",
               "data": {"file": "script.R"}},
              {"id": "end", "name": "End", "type": "end"}]})"},
         {"script.R", script}});
}
