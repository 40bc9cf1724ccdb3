# NV畅格: the commands a developer needs. `make run` and `make test` are all
# the set-up a fresh Debian 12 machine needs (they install what is missing).

JOBS    ?= $(shell nproc)
RELEASE := build/release
TEST    := build/test

.PHONY: setup web build native-release native-test run test test-asan fuzz bench clean
.NOTPARALLEL:

setup:
	@bash scripts/setup.sh

web:
	npm run build

native-release:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(RELEASE) -j $(JOBS)

native-test:
	cmake -S . -B $(TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVU_BUILD_TESTS=ON -DNORVU_AUTOMATION=ON
	cmake --build $(TEST) -j $(JOBS)

# The front end and the release program.
build: setup web native-release

# Builds, then starts the release program (under Xvfb when there is no $$DISPLAY).
run: build
	@bash scripts/run.sh

# Every suite: native units, web units, end to end.
test: setup
	@JOBS=$(JOBS) bash scripts/test.sh

# The native units, the program and the end-to-end smoke tests under the
# address and undefined-behaviour sanitizers (build/asan).
test-asan: setup
	@JOBS=$(JOBS) bash scripts/test-asan.sh

# libFuzzer runs of every check that reads untrusted input (FUZZ_SECONDS each).
fuzz:
	@bash scripts/fuzz.sh

# Every bench in bench/ against its floor (BENCH_PAIRS, BENCH_IDLE_SECONDS,
# BENCH_ONLY); figures only, never part of make test.
bench: setup
	@JOBS=$(JOBS) bash bench/run.sh

clean:
	rm -rf build dist
