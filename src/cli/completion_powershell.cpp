// The PowerShell script: one native argument completer holding the tree
// as tables, with the same walk of the words before the cursor as the
// other shells' scripts.
#include "cli/completion_model.h"

namespace morva::cli::completion {
namespace {

// text as a PowerShell string literal in single quotes.
std::string psWord(const std::string& text) {
  return "'" + ReplaceAll(text, "'", "''") + "'";
}

std::string psArray(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& w : list) out += (out.empty() ? "" : ", ") + psWord(w);
  return "@(" + out + ")";
}

std::string psOrdered(const CommandLists::Described& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    out += (out.empty() ? "" : "; ") + psWord(key) + " = " + psWord(value);
  }
  return "[ordered]@{" + out + "}";
}

std::string commandEntry(const CommandEntry& cmd) {
  CommandLists l = Lists(cmd);
  return "        " + psWord(cmd.path) + " = @{\n" +                     //
         "            Subcommands = " + psArray(l.subcommands) + "\n" +  //
         "            Offered = " + psOrdered(l.offered) + "\n" +        //
         "            Flags = " + psOrdered(l.flags) + "\n" +            //
         "            Valued = " + psArray(l.valued) + "\n" +            //
         "            Shared = " + psArray(l.shared) + "\n" +            //
         "        }\n";
}

std::string valueEntry(const std::string& key, const Completion& value) {
  std::vector<std::string> entry;
  switch (value.kind) {
    case Completion::Kind::None:
      return "";
    case Completion::Kind::Words:
      entry = {"words"};
      entry.insert(entry.end(), value.words.begin(), value.words.end());
      break;
    case Completion::Kind::Listed:
      entry = {"listed", value.source};
      break;
    case Completion::Kind::Files:
      entry = {"files"};
      break;
    case Completion::Kind::Directories:
      entry = {"dirs"};
      break;
  }
  return "    $values[" + psWord(key) + "] = " + psArray(entry) + "\n";
}

constexpr std::string_view kDriver = R"ps(
    # Read the words before the cursor as the parser does.
    $words = @($commandAst.CommandElements | Where-Object { $_.Extent.EndOffset -lt $cursorPosition } | ForEach-Object {
        if ($_ -is [System.Management.Automation.Language.StringConstantExpressionAst]) { $_.Value } else { $_.Extent.Text }
    })
    $prog = $words[0]
    $cmdpath = ''
    $cmd = $commands['']
    $positional = @()
    $forward = @()
    $pending = $null
    $dashes = $false
    for ($i = 1; $i -lt $words.Count; $i++) {
        $w = $words[$i]
        if ($dashes) {
            $positional += $w
        } elseif ($w -ceq '--') {
            $dashes = $true
        } elseif ($w -clike '-?*') {
            $name = ($w -split '=', 2)[0]
            if ($w -cnotlike '*=*' -and $cmd.Valued -ccontains $name) {
                if ($i + 1 -eq $words.Count) { $pending = $name; break }
                if ($cmd.Shared -ccontains $name) { $forward += $w, $words[$i + 1] }
                $i++
            } elseif ($cmd.Shared -ccontains $name) {
                $forward += $w
            }
        } elseif ($positional.Count -eq 0 -and $cmd.Subcommands -ccontains $w) {
            $cmdpath = "$cmdpath $w".Trim()
            $cmd = $commands[$cmdpath]
        } else {
            $positional += $w
        }
    }

    # What the word at the cursor takes.
    $typed = $wordToComplete
    $prefix = ''
    $value = $null
    $help = @{}
    if ($pending) {
        $value = $values["$cmdpath/$pending"]
    } elseif (-not $dashes -and $typed -clike '-?*=*') {
        $name, $typed = $typed -split '=', 2
        $prefix = "$name="
        $value = $values["$cmdpath/$name"]
    } elseif (-not $dashes -and $typed -clike '-*') {
        $value = @('words') + @($cmd.Flags.Keys)
        $help = $cmd.Flags
    } elseif (-not $dashes -and $positional.Count -eq 0 -and $cmd.Offered.Count -gt 0) {
        $value = @('words') + @($cmd.Offered.Keys)
        $help = $cmd.Offered
    } else {
        $value = $values["$cmdpath/$($positional.Count)"]
    }
    if (-not $value) { return }
    $choices = @($value | Select-Object -Skip 1)
    switch ($value[0]) {
        'listed' {
            $argv = @($forward) + @(@VALUES@, $choices[0], '--') + @($positional)
            $choices = @(& $prog @argv 2>$null)
        }
        'files' {
            return [System.Management.Automation.CompletionCompleters]::CompleteFilename($typed)
        }
        'dirs' {
            return [System.Management.Automation.CompletionCompleters]::CompleteFilename($typed) |
                Where-Object { $_.ResultType -eq 'ProviderContainer' }
        }
    }
    foreach ($c in $choices) {
        if ($c -and $c.StartsWith($typed, [System.StringComparison]::Ordinal)) {
            $tip = if ($help[$c]) { $help[$c] } else { $c }
            # A result is inserted as it stands: one with a character that
            # PowerShell might take for more than itself goes in single
            # quotes (curly ones count as quotes too), so that a name the
            # program lists cannot run or expand anything.
            $text = $prefix + $c
            if ($text -cnotmatch '^[A-Za-z0-9._:/+=-]+$') {
                $text = "'" + ($text -replace '[''\u2018-\u201b]', '$0$0') + "'"
            }
            [System.Management.Automation.CompletionResult]::new($text, $c, 'ParameterValue', $tip)
        }
    }
}
)ps";

}  // namespace

std::string PowerShellScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options) {
  const std::string& program = options.program;
  std::string out = "# PowerShell completion for " + program + "\n" +
                    "#\n"
                    "# Made by `" +
                    program +
                    " completion powershell` from the program's own\n"
                    "# commands. Load it into the running session with\n"
                    "#     " +
                    program +
                    " completion powershell | Out-String | Invoke-Expression\n"
                    "# or add that line to the profile ($PROFILE).\n"
                    "\n"
                    "Register-ArgumentCompleter -Native -CommandName " +
                    psWord(program) + ", " + psWord(program + ".exe") + " -ScriptBlock {\n" +
                    "    param($wordToComplete, $commandAst, $cursorPosition)\n"
                    "\n"
                    "    # What the command at a path below the root ('' for the root) accepts.\n"
                    "    $commands = @{\n";
  std::string values;
  for (const CommandEntry& cmd : tree) {
    out += commandEntry(cmd);
    for (const FlagEntry& flag : cmd.flags) {
      for (const std::string& form : FlagForms(flag)) {
        values += valueEntry(cmd.path + "/" + form, flag.value);
      }
    }
    for (size_t i = 0; i < cmd.args.size(); ++i) {
      values += valueEntry(cmd.path + "/" + std::to_string(i), cmd.args[i]);
    }
  }
  // Flags differ by letter case ("-v", "-V"), which PowerShell's own
  // tables would not tell apart.
  out +=
      "    }\n"
      "    # What the value of a flag (path/flag), or a positional argument at an\n"
      "    # index from 0 (path/index), takes: words, the source of listed words,\n"
      "    # files or dirs.\n"
      "    $values = [System.Collections.Hashtable]::new([System.StringComparer]::Ordinal)\n" +
      values;
  return out + ReplaceAll(std::string(kDriver), "@VALUES@", psWord(options.valueCommand));
}

}  // namespace morva::cli::completion
