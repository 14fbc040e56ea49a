#!/usr/bin/env bash
# The same version installed twice: still one registration, the library's count at 1.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/uninstall_common.bash"
build_mine 1.1

install 1.1 en
install 1.1 en "$folder"
[ "$(sw_reg_value "$shared" 'C:\windows\system32\minelib.dll')" = 0x1 ] || sw_fail "the count after a reinstall"
[ "$(wine reg query "$uninstall_keys" 2>/dev/null | grep -c 'Mine ')" = 1 ] || sw_fail "more than one registration"
