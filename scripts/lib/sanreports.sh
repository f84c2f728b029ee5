# Sanitizer reports of a sanitized test run (scripts/test --sanitize). Every process of the run,
# the tests and the server programs they start alike, writes its report into one folder
# (log_path=<dir>/asan, giving <dir>/asan.<program>.<pid>); san_check_reports then reads them all.
#
# An error of AddressSanitizer or UndefinedBehaviorSanitizer fails the run, and so does every leak
# that LeakSanitizer reports, with one exception: WebKit keeps process-wide caches that it never
# frees, so a leak whose allocation was made by WebKit's own code (the frame right above the
# allocator lies in libQt5WebKit) is only counted. A suppression cannot say that: it matches any
# frame of the stack, and an object of ours made in a call from WebKit has WebKit frames too.

# san_check_reports DIR: prints what fails and returns 1 when anything does.
san_check_reports() {
  local dir=$1 file failed=0 tolerated=0 out
  [ -d "$dir" ] || return 0
  for file in "$dir"/*; do
    [ -f "$file" ] || continue
    out=$(awk '
      function finish() {
        if (inleak) {
          if (first ~ /libQt5WebKit\.so/) tolerated++
          else { bad++; print block }
        }
        inleak = 0; block = ""; first = ""
      }
      /ERROR: AddressSanitizer|ERROR: UndefinedBehaviorSanitizer|runtime error:/ { err = 1 }
      /^(Direct|Indirect) leak of / { finish(); inleak = 1; block = $0; next }
      inleak && /^ *$/ { finish(); next }
      inleak {
        block = block "\n" $0
        # The first frame outside the sanitizer runtime is the one that asked for the memory.
        if (first == "" && $1 ~ /^#[0-9]+$/ && $0 !~ /libsanitizer|libasan\.so|liblsan\.so/ &&
            $0 !~ / in (__interceptor_)?(malloc|calloc|realloc|memalign|posix_memalign|aligned_alloc|strdup|operator new)/) first = $0
        next
      }
      END {
        finish()
        if (err) print "error report"
        printf "tolerated %d\n", tolerated
        if (err || bad) exit 1
      }' "$file")
    if [ $? -ne 0 ]; then
      failed=1
      echo "sanitizer: $file:"
      if grep -q "^error report$" <<<"$out"; then
        sed -n '1,80p' "$file"
      else
        grep -v "^tolerated " <<<"$out" | sed -n '1,80p'
      fi
    fi
    tolerated=$((tolerated + $(sed -n 's/^tolerated //p' <<<"$out")))
  done
  if [ $tolerated -gt 0 ]; then
    echo "sanitizer: $tolerated leak(s) allocated by WebKit itself not counted"
  fi
  return $failed
}
