# Sanitizer settings shared by scripts/sanitize.sh and scripts/fuzz.sh (sourced, not run).
here_env="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
# Full stacks for every allocation: the suppressions match frames inside Qt and GStreamer,
# which the fast unwinder cannot walk (they are built without frame pointers).
export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$here_env/lsan.supp:print_suppressions=0"
