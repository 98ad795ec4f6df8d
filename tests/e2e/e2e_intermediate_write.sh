#!/usr/bin/env bash
# e2e_intermediate_write.sh DIR REFERENCE WORKERS WRITER SOLVER KIND STEPS
# An intermediate write of the frequency-domain results (termination.txt
# holding 2, written by the user while the job runs) must not change the
# final results: the waveguide_case case KIND runs STEPS steps on WORKERS
# workers in the fresh folder DIR; once half of the steps are done the
# request is written.  The S-parameter file must fill before the job ends
# (the intermediate write), and at the end hold one record per run, byte
# for byte that of the uninterrupted run in the folder REFERENCE.
set -u
dir=$1; reference=$2; workers=$3; writer=$4; solver=$5; kind=$6; steps=$7
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf "$kind" --steps "$steps" || { echo "e2e_intermediate_write: the case writer failed" >&2; exit 1; }
sfile=Output/Port_Output/Port_S_Para_Output.dat
"$here/../support/run_mpi.sh" $((workers + 1)) 600 ok trace -- "$solver" case.pcf -s "$steps" > run.log 2>&1 &
job=$!
half=$((steps / 2))
asked=0; seen=0
while kill -0 "$job" 2>/dev/null; do
  if [ $asked = 0 ]; then
    # The progress lines read "n = <step>, <percent>% completed".
    last=$(grep -o 'n = [0-9]*,' run.log 2>/dev/null | tail -n 1 | tr -dc '0-9')
    if [ -n "$last" ] && [ "$last" -ge "$half" ]; then
      echo 2 > termination.txt
      asked=1
    fi
  elif [ $seen = 0 ] && [ -s "$sfile" ] && [ ! -e finish.win ]; then
    seen=1
    cp "$sfile" intermediate.dat
  fi
  sleep 0.1
done
wait "$job"
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "e2e_intermediate_write: the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_intermediate_write: no Finish." >&2; exit 1; }
[ $seen = 1 ] || { echo "e2e_intermediate_write: no intermediate write was seen (asked: $asked)" >&2; exit 1; }
want=$(stat -c %s "$reference/$sfile")
got=$(stat -c %s "$sfile")
mid=$(stat -c %s intermediate.dat)
echo "e2e_intermediate_write: the intermediate record held $mid bytes, the final file $got, the reference $want"
[ "$mid" = "$want" ] && [ "$got" = "$want" ] || { echo "e2e_intermediate_write: the sizes differ" >&2; exit 1; }
if cmp -s intermediate.dat "$sfile"; then
  echo "e2e_intermediate_write: the intermediate record equals the final one (written too late to tell)" >&2
  exit 1
fi
cmp "$sfile" "$reference/$sfile" || { echo "e2e_intermediate_write: the final results differ" >&2; exit 1; }
echo "e2e_intermediate_write: the intermediate record was overwritten in place by the final one"
