# SPDX-License-Identifier: GPL-2.0-or-later
# Prints the machine that uname reports to a 32-bit x86 Linux program:
# "x86_64" where the kernel runs it natively, "i686" under qemu-i386.
# No libc, so it needs nothing but the 32-bit kernel interface or an emulator.
    .text
    .globl _start
_start:
    movl $122, %eax          # uname
    movl $uts, %ebx
    int $0x80
    testl %eax, %eax
    jnz fail
    movl $uts+260, %ecx      # the machine field
    xorl %edx, %edx
1:  cmpb $0, (%ecx,%edx)
    je 2f
    incl %edx
    cmpl $64, %edx
    jb 1b
2:  movb $10, (%ecx,%edx)
    incl %edx
    movl $4, %eax            # write(1, machine, length + 1)
    movl $1, %ebx
    int $0x80
    xorl %ebx, %ebx
    jmp 3f
fail:
    movl $1, %ebx
3:  movl $1, %eax            # exit
    int $0x80
    .bss
uts: .space 390
