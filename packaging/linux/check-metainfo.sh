#!/usr/bin/env bash
# The metainfo file as appstreamcli validates it: any error, warning or info
# is a finding; pedantic notes are not.
#   check-metainfo.sh FILE
# The developer is given by the <developer> tag of AppStream 1.0, which the
# software centres of Debian 13 read. Debian 12's validator (0.16) predates
# that tag and notes it as unknown; that note alone passes there.
set -euo pipefail
file=$1
version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
status=0
report=$(appstreamcli validate --no-net "$file" 2>&1) || status=$?
echo "$report"
findings=$(grep -E '^[EWI]: ' <<<"$report" || true)
case $version in
0.*) findings=$(grep -vE '^I: [^ ]+: unknown-tag developer$' <<<"$findings" || true) ;;
esac
if [ -n "$findings" ] || [ "$status" -ne 0 ]; then
    echo "appstreamcli $version: the metainfo file has findings (status $status)" >&2
    exit 1
fi
