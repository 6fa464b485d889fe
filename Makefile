# The two set-up commands of a fresh machine, and the halves of the test run.
JOBS ?= $(shell nproc)

.PHONY: demo test test-native test-ppc32 test-demo-dumps deps deps-native deps-release build-native build-ppc32 build-release bench clean

# The demo job, its device dumps in build/demo.
demo: deps-native build-native
	./build/native/tools/nandjob --demo --dump build/demo

test: deps test-demo-dumps test-native test-ppc32

test-native: deps-native build-native
	ctest --preset native -j $(JOBS)

test-ppc32: deps build-ppc32
	ctest --preset ppc32 -j $(JOBS)

# The demo job's device dumps must not depend on the host's byte order or word size.
test-demo-dumps: deps build-native build-ppc32
	rm -rf build/demo-native build/demo-ppc32
	./build/native/tools/nandjob --demo --quiet --dump build/demo-native > /dev/null
	QEMU_LD_PREFIX=/usr/powerpc-linux-gnu qemu-ppc-static ./build/ppc32/tools/nandjob --demo --quiet --dump build/demo-ppc32 > /dev/null
	for f in build/demo-native/socket-*.bin; do cmp "$$f" "build/demo-ppc32/$${f##*/}" || exit 1; done
	@echo "demo dumps: native and ppc32 identical"

deps:
	./scripts/install-deps.sh

deps-native:
	./scripts/install-deps.sh --native-only

deps-release:
	./scripts/install-deps.sh --release

build-native:
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

build-ppc32:
	cmake --preset ppc32
	cmake --build --preset ppc32 -j $(JOBS)

build-release: deps-release
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Every benchmark in turn; the first that fails fails the target.
bench: build-release
	@for b in build/release/bench/bench_*; do \
	    if [ -f "$$b" ] && [ -x "$$b" ]; then echo "== $$b"; "$$b" || exit 1; fi; \
	done

clean:
	rm -rf build
