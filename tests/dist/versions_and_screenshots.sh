#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The project's version is the package's (debian/changelog) and the newest
# release of the software-centre entry; every screenshot the entry names is
# a file the screenshot script writes.
# Usage: versions_and_screenshots.sh PROJECT-VERSION SOURCE-FOLDER
set -uo pipefail
version=$1 root=$2
failed=0

package=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version) || exit 1
if [ "$package" != "$version" ]; then
  echo "debian/changelog says $package, the project $version"
  failed=1
fi
metainfo=$root/dist/markwell.metainfo.xml
release=$(grep -m1 -oE '<release [^>]*version="[^"]+"' "$metainfo" | sed -E 's/.*version="([^"]+)"/\1/')
if [ "$release" != "$version" ]; then
  echo "the newest release in $metainfo is ${release:-missing}, the project $version"
  failed=1
fi

shots=$(grep -oE '<image>[^<]+</image>' "$metainfo" | sed -E 's#.*/([^/<]+)</image>#\1#')
[ -n "$shots" ] || { echo "no screenshots in $metainfo"; failed=1; }
for shot in $shots; do
  if ! grep -qF "\"$shot\"" "$root/tools/screenshot_driver.cpp"; then
    echo "screenshot $shot is not one tools/screenshots takes"
    failed=1
  fi
done
((failed)) || echo "version $version everywhere; screenshots: $(echo $shots)"
exit $failed
