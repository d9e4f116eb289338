/* The machine-dependent part of jni.h for Windows x64, for a cross build whose JDK is a Linux one (a
 * Linux JDK ships only its own jni_md.h). The JDK's jni.h includes it. Types and linkage are those a
 * Windows JVM uses: jint a 32-bit long, jlong a 64-bit integer, natives exported from the DLL with
 * the __stdcall convention (which x64 treats as its one calling convention). */
#ifndef TAVREL_JNI_MD_WIN32_H_
#define TAVREL_JNI_MD_WIN32_H_

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef __int64 jlong;
typedef signed char jbyte;

#endif /* TAVREL_JNI_MD_WIN32_H_ */
