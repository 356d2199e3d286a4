#!/usr/bin/env bash
# Builds QVN Builder's Windows Installer package with wixl, then adds what
# wixl cannot write itself: the Environment row of the optional PATH entry
# and the two actions that apply it.
#
#   build_msi.sh WXS VERSION STAGE_FOLDER OUTPUT.msi
#
# STAGE_FOLDER holds the files the package takes, under the names the WXS
# gives them; wixl reads them from there.
set -euo pipefail
wxs=$(realpath "$1") version=$2 stage=$3 output=$(realpath -m "$4")

rm -f "$output"
(cd "$stage" && wixl --arch x64 --define "Version=$version" --output "$output" "$wxs")

# "=-*PATH": set on install, removed on uninstall, the system's variable;
# "[~];" keeps what PATH held and appends the installation folder.
msibuild "$output" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PathValue', '=-*PATH', '[~];[INSTALLDIR]', 'PathEntry')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
