# The two commands of the README. Both install what a fresh Debian 12 machine
# lacks (packages already there are skipped).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test

run:
	.ci/install-packages tools/deps/build.txt
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j$(JOBS)
	exec $(BUILD)/native/radio-velmora-tray

test:
	@JOBS=$(JOBS) .ci/make-test $(BUILD)
