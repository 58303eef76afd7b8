#!/bin/sh
# Test-only CUPS backend: copies each job unchanged into the folder of its device URI
# ("trovcopy:/folder") as JOBID.data, with the job title in JOBID.title. The data file appears
# only once it is complete.
if [ $# -eq 0 ]; then
  echo 'direct trovcopy "Unknown" "Test copy backend"'
  exit 0
fi
folder=${DEVICE_URI#trovcopy:}
part="$folder/.$1.part"
if [ $# -ge 6 ]; then
  cat -- "$6" >"$part" || exit 1
else
  cat >"$part" || exit 1
fi
printf '%s' "$3" >"$folder/$1.title" || exit 1
mv -- "$part" "$folder/$1.data" || exit 1
exit 0
