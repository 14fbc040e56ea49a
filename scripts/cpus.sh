#!/usr/bin/env bash
# Prints how many processors a build or test run may use: nproc, cut to the cgroup's
# CPU quota when one is set (a container can see more processors than it may keep busy).
n=$(nproc)
if [ -r /sys/fs/cgroup/cpu.max ]; then
  read -r quota period < /sys/fs/cgroup/cpu.max
elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]; then
  quota=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us)
  period=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)
fi
case "${quota:-max}" in
  max | -1 | '') ;;
  *) quota=$(( (quota + period - 1) / period )); [ "$quota" -ge 1 ] && [ "$quota" -lt "$n" ] && n=$quota ;;
esac
echo "$n"
