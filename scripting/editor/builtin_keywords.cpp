/*
 * Maps a language id to a built-in keyword text for the script editor. The lists are constant
 * character arrays, and BuiltinKeywordText picks one through a switch and returns a view of it
 * without copying. Id 17 is the exception: its text is joined on first use from a short prefix and
 * the C++ list. Id 18 has a second list, which BuiltinKeywordTextLan returns separately. Neither
 * function splits, sorts or changes case, so a caller receives the entries exactly as they are
 * written here.
 */
#include "scripting/editor/builtin_keywords.h"

#include <string>

// Each text is a keyword list in the profile's format: one leading blank, then every entry ended
// by a comma. The lists hold each language's reserved words, directives and common library names.

namespace {

// clang-format off
// 0 Ada
constexpr const char kLang0[] =
    " abort,abs,abstract,accept,access,aliased,all,and,array,at,begin,body,case,constant,"
    "declare,delay,delta,digits,do,else,elsif,end,entry,exception,exit,for,function,generic,"
    "goto,if,in,is,limited,loop,mod,new,not,null,of,or,others,out,package,pragma,private,"
    "procedure,protected,raise,range,record,rem,renames,requeue,return,reverse,select,"
    "separate,subtype,task,terminate,then,type,until,use,when,while,with,xor,tagged,";
// 2 ASM
constexpr const char kLang2[] =
    " eax,ebx,ecx,edx,esi,edi,esp,ebp,ax,bx,cx,dx,si,di,sp,bp,al,ah,bl,bh,cl,ch,dl,dh,cs,ds,"
    "es,fs,gs,ss,byte,word,dword,fword,qword,tbyte,ptr,near,far,short,offset,seg,db,dw,dd,df,"
    "dq,dt,equ,org,align,assume,segment,ends,proc,endp,macro,endm,local,public,extrn,extern,"
    "include,includelib,end,model,flat,stdcall,invoke,proto,struct,union,record,typedef,"
    "label,even,if,else,elseif,endif,ifdef,ifndef,rept,irp,irpc,exitm,purge,aaa,aad,aam,aas,"
    "adc,add,and,arpl,bound,bsf,bsr,bswap,bt,btc,btr,bts,call,cbw,cdq,clc,cld,cli,clts,cmc,"
    "cmp,cmps,cmpsb,cmpsd,cmpsw,cmpxchg,cmpxchg8b,cpuid,cwd,cwde,daa,das,dec,div,enter,hlt,"
    "idiv,imul,in,inc,ins,insb,insd,insw,int,into,invd,invlpg,iret,iretd,ja,jae,jb,jbe,jc,"
    "jcxz,je,jecxz,jg,jge,jl,jle,jmp,jna,jnae,jnb,jnbe,jnc,jne,jng,jnge,jnl,jnle,jno,jnp,jns,"
    "jnz,jo,jp,jpe,jpo,js,jz,lahf,lar,lds,lea,leave,les,lfs,lgdt,lgs,lidt,lldt,lmsw,lock,"
    "lods,lodsb,lodsd,lodsw,loop,loope,loopne,loopnz,loopz,lsl,lss,ltr,mov,movs,movsb,movsd,"
    "movsw,movsx,movzx,mul,neg,nop,not,or,out,outs,outsb,outsd,outsw,pop,popa,popad,popf,"
    "popfd,push,pusha,pushad,pushf,pushfd,rcl,rcr,rdmsr,rdpmc,rdtsc,rep,repe,repne,repnz,"
    "repz,ret,retf,retn,rol,ror,rsm,sahf,sal,sar,sbb,scas,scasb,scasd,scasw,sete,setne,sgdt,"
    "shl,shld,shr,shrd,sidt,sldt,smsw,stc,std,sti,stos,stosb,stosd,stosw,str,sub,test,ud2,"
    "verr,verw,wait,wbinvd,wrmsr,xadd,xchg,xlat,xlatb,xor,F2XM1,FABS,FADD,FADDP,FBLD,FBSTP,"
    "FCHS,FCLEX,FCOM,FCOMP,FCOMPP,FCOS,FDECSTP,FDIV,FDIVP,FDIVR,FDIVRP,FFREE,FIADD,FICOM,"
    "FICOMP,FIDIV,FIDIVR,FILD,FIMUL,FINCSTP,FINIT,FIST,FISTP,FISUB,FISUBR,FLD,FLD1,FLDCW,"
    "FLDENV,FLDL2E,FLDL2T,FLDLG2,FLDLN2,FLDPI,FLDZ,FMUL,FMULP,FNCLEX,FNINIT,FNOP,FNSAVE,"
    "FNSTCW,FNSTENV,FNSTSW,FPATAN,FPREM,FPREM1,FPTAN,FRNDINT,FRSTOR,FSAVE,FSCALE,FSIN,"
    "FSINCOS,FSQRT,FST,FSTCW,FSTENV,FSTP,FSTSW,FSUB,FSUBP,FSUBR,FSUBRP,FTST,FUCOM,FUCOMP,"
    "FUCOMPP,FXAM,FXCH,FXTRACT,FYL2X,FYL2XP1,FWAIT,";
// 3 Basic
constexpr const char kLang3[] =
    " Alias,And,Any,As,Base,Boolean,ByRef,Byte,ByVal,Call,Case,CBool,CByte,CCur,CDate,CDbl,"
    "CInt,CLng,Close,Const,CSng,CStr,Currency,Date,Debug,Declare,Dim,Do,Double,Each,Else,"
    "ElseIf,End,Enum,Erase,Error,Event,Exit,False,For,Function,Get,Global,GoSub,GoTo,If,"
    "Implements,In,Input,Integer,Is,Let,Lib,Like,Long,Loop,Me,Mod,New,Next,Not,Nothing,Null,"
    "Object,On,Open,Option,Optional,Or,Output,ParamArray,Preserve,Print,Private,Property,"
    "Public,Put,RaiseEvent,Random,Read,ReDim,Resume,Return,Select,Set,Single,Static,Step,"
    "Stop,String,Sub,Then,To,True,Type,TypeOf,Until,Variant,Wend,While,With,WithEvents,Write,"
    "Xor,#Const,#If,#ElseIf,#End,#else,";
// 4 BAT
constexpr const char kLang4[] =
    " do,echo,errorlevel,exist,for,goto,if,in,not,off,on,pause,set,shift,call,cls,copy,del,"
    "dir,md,mkdir,rd,rmdir,ren,rename,type,ver,vol,path,prompt,choice,attrib,break,chdir,cd,"
    "date,time,label,mode,more,move,find,findstr,sort,tree,format,fc,pushd,popd,setlocal,"
    "endlocal,start,title,color,exit,verify,defined,equ,neq,lss,leq,gtr,geq,xcopy,";
// 5 Blue
constexpr const char kLang5[] =
    " class,is,uses,internal,interface,creation,routines,enumeration,manifest,var,pre,post,do,"
    "if,then,else,elsif,end,loop,exit,on,return,old,and,or,not,xor,implies,true,false,nil,"
    "void,self,super,result,case,of,invariant,assert,print,abstract,private,public,redefined,"
    "Integer,Real,Boolean,Char,String,Array,List,Object,Math,Terminal,Random,Stack,Queue,Set,"
    "Map,FileSysHandle,";
// 6 Clipper
constexpr const char kLang6[] =
    " .and.,.f.,.not.,.or.,.t.,accept,all,alias,alltrim,append,asc,at,average,begin,bof,box,"
    "browse,call,cancel,case,cdow,chr,clear,close,cmonth,col,continue,copy,count,create,ctod,"
    "date,day,declare,default,delete,dir,do,dow,dtoc,dtos,else,elseif,empty,end,endcase,"
    "enddo,endif,eof,erase,error,exit,external,eval,field,file,filter,find,for,found,"
    "function,get,go,goto,if,iif,index,input,int,label,lastrec,left,len,list,local,locate,"
    "lower,ltrim,max,menu,min,month,next,numeric,pack,parameters,pcount,picture,private,"
    "procedure,prompt,public,quit,read,recall,recno,reindex,release,rename,replace,report,"
    "restore,return,right,round,row,rtrim,run,save,say,seek,select,set,skip,sort,space,sqrt,"
    "static,store,str,substr,sum,text,time,to,total,trim,type,update,upper,use,val,valid,"
    "wait,when,while,with,year,zap,";
// 7 COBOL
constexpr const char kLang7[] =
    " ACCEPT,ACCESS,ADD,ADVANCING,AFTER,ALL,AND,ANY,ARE,ASCENDING,ASSIGN,AT,BEFORE,BINARY,"
    "BLOCK,BY,CALL,CANCEL,CHARACTER,CHARACTERS,CLASS,CLOSE,CODE,COLUMN,COMPUTATIONAL,COMPUTE,"
    "CONFIGURATION,CONTAINS,CONTINUE,COPY,CORRESPONDING,COUNT,DATA,DATE,DAY,DECIMAL-POINT,"
    "DELETE,DELIMITED,DELIMITER,DEPENDING,DESCENDING,DISPLAY,DIVIDE,DIVISION,DOWN,ELSE,END,"
    "END-ADD,END-CALL,END-COMPUTE,END-DIVIDE,END-EVALUATE,END-IF,END-MULTIPLY,END-PERFORM,"
    "END-READ,END-SEARCH,END-STRING,END-SUBTRACT,END-UNSTRING,END-WRITE,ENVIRONMENT,EQUAL,"
    "ERROR,EVALUATE,EXCEPTION,EXIT,EXTEND,FALSE,FD,FILE,FILE-CONTROL,FILLER,FIRST,FOR,FROM,"
    "GIVING,GO,GREATER,HIGH-VALUE,HIGH-VALUES,IDENTIFICATION,IF,IN,INDEX,INDEXED,INITIALIZE,"
    "INPUT,INPUT-OUTPUT,INSPECT,INTO,INVALID,IS,KEY,LABEL,LESS,LINE,LINES,LINKAGE,LOW-VALUE,"
    "LOW-VALUES,MOVE,MULTIPLY,NEXT,NOT,NUMERIC,OCCURS,OF,OFF,ON,OPEN,OR,ORGANIZATION,OUTPUT,"
    "PERFORM,PIC,PICTURE,PROCEDURE,PROGRAM,PROGRAM-ID,RANDOM,READ,RECORD,REDEFINES,REMAINDER,"
    "REPLACING,RETURN,REWRITE,ROUNDED,RUN,SEARCH,SECTION,SELECT,SEQUENTIAL,SET,SIZE,SORT,"
    "SPACE,SPACES,START,STOP,STRING,SUBTRACT,TALLYING,THAN,THEN,TIMES,TO,TRUE,UNSTRING,UNTIL,"
    "UP,USAGE,USING,VALUE,VALUES,VARYING,WHEN,WITH,WORKING-STORAGE,WRITE,ZERO,ZEROES,ZEROS,";
// 8 C++
constexpr const char kLang8[] =
    " #define,#else,#elif,#endif,#error,#if,#ifdef,#ifndef,#include,#line,#pragma,#undef,asm,"
    "auto,bool,break,case,catch,char,class,const,const_cast,continue,default,delete,do,"
    "double,dynamic_cast,else,enum,explicit,export,extern,false,float,for,friend,goto,if,"
    "inline,int,long,mutable,namespace,new,operator,private,protected,public,register,"
    "reinterpret_cast,return,short,signed,sizeof,static,static_cast,struct,switch,template,"
    "this,throw,true,try,typedef,typeid,typename,union,unsigned,using,virtual,void,volatile,"
    "wchar_t,while,and,and_eq,bitand,bitor,compl,not,not_eq,or,or_eq,xor,xor_eq,std,string,"
    "wstring,vector,list,map,set,deque,stack,queue,pair,iostream,cout,cin,cerr,endl,size_t,"
    "nullptr,auto_ptr,exception,bad_alloc,bad_cast,ios,ostream,istream,fstream,ifstream,"
    "ofstream,stringstream,xalloc,";
// 9 C#
constexpr const char kLang9[] =
    " #define,#else,#elif,#endif,#error,#if,#line,#region,#endregion,#undef,#warning,#pragma,"
    "abstract,as,base,bool,break,byte,case,catch,char,checked,class,const,continue,decimal,"
    "default,delegate,do,double,else,enum,event,explicit,extern,false,finally,fixed,float,"
    "for,foreach,goto,if,implicit,in,int,interface,internal,is,lock,long,namespace,new,"
    "object,operator,out,override,params,private,protected,public,readonly,ref,return,sbyte,"
    "sealed,short,sizeof,stackalloc,static,string,struct,switch,this,throw,true,try,typeof,"
    "uint,ulong,unchecked,unsafe,ushort,using,virtual,void,volatile,while,get,set,value,add,"
    "remove,partial,where,yield,var,dynamic,async,await,global,alias,ascending,descending,"
    "from,group,into,join,let,orderby,select,nameof,unmanaged,notnull,init,record,null,";
// 10 Dataflex
constexpr const char kLang10[] =
    " abs,accept,acos,append,asin,atan,attach,boolean,calc,case,character,clear,clearform,"
    "close,constrain,cos,date,decrement,delete,diskfree,display,else,end,end_class,"
    "end_function,end_object,end_procedure,entry,entry_item,eq,error,exp,file_exists,find,"
    "for,forward,from,function,ge,get,gosub,goto,gt,if,ifchange,include_resource,increment,"
    "indicate,indicator,input,insert,integer,interval,keycheck,le,left,length,lock,log,loop,"
    "lowercase,lt,mid,move,ne,number,object,on_key,on_item,open,output,pad,page,pos,print,"
    "procedure,property,read,readln,real,register_function,register_object,registration,"
    "relate,repeat,report,reread,return,right,round,save,saverecord,send,set,showln,sin,sort,"
    "sqrt,start,string_length,structure_start,subtotal,sysdate,system,tan,to,trim,unlock,"
    "until,uppercase,use,voidname,while,write,writeln,zerofile,$include,$pragma,$set,$use,"
    "class,cmdline,copy_db,current_record,date_format,direct_input,direct_output,"
    "export_files,field,file_size,graphic,help,jump,make_file,move_date,name,new_record,"
    "number_format,outclose,print_item,resource,screenmode,set_argument_size,sleep,string,";
// 11 Eiffel
constexpr const char kLang11[] =
    " and,as,check,class,convert,create,creation,current,debug,deferred,do,else,elseif,end,"
    "ensure,expanded,export,external,false,feature,from,frozen,if,implies,indexing,infix,"
    "inherit,inspect,invariant,is,like,local,loop,not,obsolete,old,once,or,prefix,redefine,"
    "rename,require,rescue,retry,select,separate,strip,then,true,undefine,unique,until,"
    "variant,when,xor,Result,Void,Current,Precursor,note,reference,ANY,NONE,INTEGER,REAL,"
    "DOUBLE,BOOLEAN,CHARACTER,STRING,ARRAY,LIST,LINKED_LIST,HASH_TABLE,STD_FILES,GENERAL,"
    "print,io,put_string,put_integer,put_real,put_new_line,read_line,last_string,make,"
    "make_empty,count,item,put,extend,force,wipe_out,is_empty,has,start,forth,off,after,"
    "before,back,finish,index,valid_index,copy,twin,deep_twin,is_equal,out,writable,";
// 12 FORTRAN
constexpr const char kLang12[] =
    " ALLOCATABLE,CHARACTER,COMMON,COMPLEX,CONTAINS,CONTINUE,CYCLE,DATA,DEALLOCATE,DIMENSION,"
    "DO,DOUBLE,ELEMENTAL,ELSE,ELSEIF,ELSEWHERE,END,ENDDO,ENDIF,ENTRY,EQUIVALENCE,EXIT,"
    "EXTERNAL,FORALL,FORMAT,FUNCTION,GOTO,IF,IMPLICIT,IN,INOUT,INTEGER,INTENT,INTERFACE,"
    "INTRINSIC,KIND,LOGICAL,MODULE,NAMELIST,NONE,NULLIFY,ONLY,OPERATOR,OPTIONAL,OUT,"
    "PARAMETER,PAUSE,POINTER,PRECISION,PRIVATE,PROCEDURE,PROGRAM,PUBLIC,PURE,REAL,RECURSIVE,"
    "RESULT,RETURN,SAVE,SELECT,SEQUENCE,STOP,SUBROUTINE,TARGET,THEN,TYPE,USE,WHERE,WHILE,"
    "ALLOCATE,BACKSPACE,CALL,CASE,CLOSE,DEFAULT,ENDFILE,INQUIRE,OPEN,PRINT,READ,REWIND,WRITE,"
    "ACCESS,ACTION,ADVANCE,BLANK,DELIM,DIRECT,ERR,EXIST,FILE,FMT,FORM,FORMATTED,IOLENGTH,"
    "IOSTAT,NAME,NAMED,NEXTREC,NML,NUMBER,OPENED,PAD,POSITION,READWRITE,REC,RECL,SEQUENTIAL,"
    "STATUS,UNFORMATTED,UNIT,ABS,ACHAR,ACOS,ADJUSTL,ADJUSTR,AIMAG,AINT,ALL,ALLOCATED,ANINT,"
    "ANY,ASIN,ASSOCIATED,ATAN,ATAN2,BIT_SIZE,BTEST,CEILING,CHAR,CMPLX,CONJG,COS,COSH,COUNT,"
    "CSHIFT,DATE_AND_TIME,DBLE,DIGITS,DIM,DOT_PRODUCT,DPROD,EOSHIFT,EPSILON,EXP,EXPONENT,"
    "FLOOR,FRACTION,HUGE,IACHAR,IAND,IBCLR,IBITS,IBSET,ICHAR,IEOR,INDEX,INT,IOR,ISHFT,ISHFTC,"
    "LBOUND,LEN,LEN_TRIM,LGE,LGT,LLE,LLT,LOG,LOG10,MATMUL,MAX,MAXEXPONENT,MAXLOC,MAXVAL,"
    "MERGE,MIN,MINEXPONENT,MINLOC,MINVAL,MOD,MODULO,MVBITS,NEAREST,NINT,NOT,PACK,PRESENT,"
    "PRODUCT,RADIX,RANDOM_NUMBER,RANDOM_SEED,RANGE,REPEAT,RESHAPE,RRSPACING,SCALE,SCAN,"
    "SELECTED_INT_KIND,SELECTED_REAL_KIND,SET_EXPONENT,SHAPE,SIGN,SIN,SINH,SIZE,SPACING,"
    "SPREAD,SQRT,SUM,SYSTEM_CLOCK,TAN,TANH,TINY,TRANSFER,TRANSPOSE,TRIM,UBOUND,UNPACK,VERIFY,"
    ".AND.,.OR.,.NOT.,.EQV.,.NEQV.,.EQ.,.NE.,.LT.,.LE.,.GT.,.GE.,.FALSE.,BLOCK,.TRUE.,";
// 13 HLBL
constexpr const char kLang13[] =
    " AND,ARRAY,AS,BEGIN,BOOLEAN,BREAK,CASE,CONST,CONTINUE,DO,DOWNTO,ELSE,ELSIF,END,EXIT,"
    "FALSE,FOR,FUNCTION,IF,IN,INTEGER,IS,LOOP,MOD,NOT,OF,OR,PROCEDURE,REAL,RECORD,REPEAT,"
    "RETURN,STRING,THEN,TO,TRUE,TYPE,UNTIL,VAR,WHILE,XOR,#define,WITH,#include,";
// 14 HTML
constexpr const char kLang14[] =
    " center,codebase,quality,a,address,area,b,base,blockquote,body,br,button,caption,code,dd,"
    "div,dl,dt,em,font,form,h1,h2,h3,h4,h5,h6,head,hr,html,i,img,input,li,map,menu,meta,"
    "noscript,object,ol,option,p,pre,script,select,small,span,strong,style,sub,sup,table,"
    "tbody,td,textarea,tfoot,th,thead,title,tr,u,ul,var,accesskey,action,align,alink,alt,"
    "archive,background,bgcolor,border,cellpadding,cellspacing,charset,checked,cite,class,"
    "classid,clear,color,cols,colspan,compact,content,coords,data,datetime,declare,defer,dir,"
    "disabled,enctype,face,for,frameborder,headers,height,href,hreflang,hspace,http-equiv,id,"
    "ismap,lang,language,link,longdesc,marginheight,marginwidth,maxlength,media,method,"
    "multiple,name,nohref,noresize,noshade,nowrap,onblur,onchange,onclick,onfocus,onload,"
    "onmouseover,onmouseout,onsubmit,onunload,pluginspage,profile,readonly,rel,rev,rows,"
    "rowspan,rules,scheme,scope,scrolling,selected,shape,size,src,start,summary,tabindex,"
    "target,text,type,usemap,valign,value,valuetype,version,vlink,vspace,width,wrap,xmp,";
// 16 Java
constexpr const char kLang16[] =
    " abstract,boolean,break,byte,case,catch,char,class,const,continue,default,do,double,else,"
    "extends,final,finally,float,for,goto,if,implements,import,instanceof,int,interface,long,"
    "native,new,package,private,protected,public,return,short,static,strictfp,super,switch,"
    "synchronized,this,throw,throws,transient,try,void,volatile,assert,while,";
// 19 JSP
constexpr const char kLang19[] =
    " abstract,boolean,break,byte,case,catch,char,class,const,continue,default,do,double,else,"
    "extends,final,finally,float,for,goto,if,implements,import,instanceof,int,interface,long,"
    "native,new,null,package,private,protected,public,request,response,return,session,short,"
    "static,super,switch,synchronized,this,throw,throws,transient,try,void,volatile,assert,"
    "while,";
// 20 LIMBO
constexpr const char kLang20[] =
    " adt,alt,break,array,big,byte,case,chan,con,continue,cyclic,do,else,exit,fn,for,hd,if,"
    "implement,import,include,int,len,list,load,module,nil,of,or,pick,real,ref,return,self,"
    "spawn,tagof,tl,to,type,while,string,";
// 21 LISP
constexpr const char kLang21[] =
    " ABS,ADD1,AND,APPEND,APPLY,ASSOC,ATOM,BLOCK,BOUNDP,CAAR,CADR,CAR,CASE,CATCH,CDAR,CDDR,"
    "CDR,COND,CONS,CONSP,DEFCONSTANT,DEFMACRO,DEFPARAMETER,DEFSTRUCT,DEFUN,DEFVAR,DELETE,DO,"
    "DOLIST,DOTIMES,EQ,EQL,EQUAL,ERROR,EVAL,EVENP,EXP,EXPT,FIRST,FLET,FLOAT,FORMAT,FUNCALL,"
    "FUNCTION,GENSYM,GET,GO,IF,LAMBDA,LAST,LENGTH,LET,LET*,LIST,LISTP,LOAD,LOOP,MAPC,MAPCAR,"
    "MAPCAN,MAX,MEMBER,MIN,MINUSP,NCONC,NIL,NOT,NTH,NTHCDR,NULL,NUMBERP,ODDP,OR,PRINC,PRINT,"
    "PROG,PROG1,PROGN,PUSH,POP,PUTPROP,QUOTE,READ,REMOVE,RETURN,REVERSE,RPLACA,RPLACD,SET,"
    "SETF,SETQ,SORT,SQRT,STRINGP,SUB1,SYMBOLP,T,TAGBODY,TERPRI,THROW,UNLESS,UNWIND-PROTECT,"
    "WHEN,ZEROP,WHILE,";
// 22 Modula2
constexpr const char kLang22[] =
    " and,begin,by,case,const,definition,div,do,else,elsif,end,exit,export,for,from,if,"
    "implementation,import,in,loop,mod,module,not,of,or,pointer,procedure,qualified,record,"
    "repeat,return,set,then,to,type,until,var,while,with,Abs,Bitset,Boolean,Cap,Cardinal,"
    "Char,Chr,Dec,Dispose,Excl,False,Float,Halt,High,Inc,Incl,Integer,LongInt,LongReal,Max,"
    "Min,New,Nil,Odd,Ord,Proc,Real,Size,True,Trunc,Address,Adr,Word,Val,";
// 23 Object Pascal
constexpr const char kLang23[] =
    " Absolute,Abstract,And,Array,As,Asm,Assembler,Automated,Begin,Case,Cdecl,Class,Const,"
    "Constructor,Default,Destructor,Dispid,Dispinterface,Div,Do,Downto,Dynamic,Else,End,"
    "Except,Export,Exports,External,Far,File,Finalization,Finally,For,Forward,Function,Goto,"
    "If,Implementation,In,Index,Inherited,Initialization,Inline,Interface,Is,Label,Library,"
    "Message,Mod,Name,Near,Nil,Nodefault,Not,Object,Of,On,Or,Out,Overload,Override,Packed,"
    "Pascal,Private,Procedure,Program,Property,Protected,Public,Published,Raise,Read,"
    "Readonly,Record,Register,Reintroduce,Repeat,Resident,Resourcestring,Safecall,Set,Shl,"
    "Shr,Stdcall,Stored,String,Then,Threadvar,To,Try,Type,Unit,Until,Uses,Var,Virtual,While,"
    "With,Write,Writeonly,Contains,Requires,Xor,";
// 24 Paradox
constexpr const char kLang24[] =
    " and,as,case,const,create,disable,else,enable,endcase,endconst,endfor,endforeach,endif,"
    "endmethod,endproc,endquery,endrecord,endscan,endswitch,endtry,endtype,enduses,endvar,"
    "endwhile,for,foreach,from,if,iif,in,is,like,loop,method,not,of,onfail,or,otherwise,"
    "passevent,proc,quitloop,record,return,scan,step,switch,then,to,try,type,uses,var,where,"
    "while,AnyType,Array,Binary,Boolean,Currency,Database,Date,DateTime,DDE,DynArray,"
    "FileSystem,Form,Graphic,Library,LogicalType,LongInt,Memo,Menu,Number,OLE,PopUpMenu,"
    "Query,Record,Report,Script,Session,SmallInt,SQL,String,System,Table,TCursor,TextStream,"
    "Time,TimeStamp,UIObject,action,arrive,canArrive,canDepart,changeValue,close,depart,"
    "error,init,keyChar,keyPhysical,menuAction,mouseClick,mouseDouble,mouseDown,mouseEnter,"
    "mouseExit,mouseMove,mouseUp,mouseRightDown,mouseRightUp,newValue,open,pushButton,"
    "removeFocus,setFocus,status,timer,ActionEvent,ErrorEvent,Event,KeyEvent,MenuEvent,"
    "MouseEvent,MoveEvent,StatusEvent,TimerEvent,Point,TableFrame,Toolbar,ValueEvent,";
// 25 Perl
constexpr const char kLang25[] =
    " __DATA__,__END__,__FILE__,__LINE__,__PACKAGE__,AUTOLOAD,BEGIN,CHECK,DESTROY,END,INIT,"
    "STDERR,STDIN,STDOUT,ARGV,ENV,INC,abs,accept,alarm,and,atan2,bind,binmode,bless,caller,"
    "chdir,chmod,chomp,chop,chown,chr,chroot,close,closedir,cmp,connect,continue,cos,crypt,"
    "dbmclose,dbmopen,defined,delete,die,do,dump,each,else,elsif,endgrent,endhostent,"
    "endprotoent,endpwent,endservent,eof,eq,eval,exec,exists,exit,exp,fcntl,fileno,flock,for,"
    "foreach,fork,format,formline,ge,getc,getgrent,getgrgid,getgrnam,gethostbyaddr,"
    "gethostbyname,gethostent,getlogin,getpeername,getpgrp,getppid,getpriority,"
    "getprotobyname,getprotobynumber,getprotoent,getpwent,getpwnam,getpwuid,getservbyname,"
    "getservbyport,getservent,getsockname,getsockopt,glob,gmtime,goto,grep,gt,hex,if,import,"
    "index,int,ioctl,join,keys,kill,last,lc,lcfirst,le,length,link,listen,local,localtime,"
    "lock,log,lstat,lt,map,mkdir,my,ne,next,no,not,oct,open,opendir,or,ord,our,pack,package,"
    "pipe,pop,pos,print,printf,prototype,push,quotemeta,rand,read,readdir,readline,readlink,"
    "readpipe,recv,redo,ref,rename,require,reset,return,reverse,rewinddir,rindex,rmdir,"
    "scalar,seek,seekdir,select,send,setpriority,setsockopt,shift,shutdown,sin,sleep,socket,"
    "socketpair,sort,splice,split,sprintf,sqrt,srand,stat,study,sub,substr,symlink,syscall,"
    "sysopen,sysread,sysseek,system,syswrite,tell,telldir,tie,tied,time,times,truncate,uc,"
    "ucfirst,umask,undef,unless,unlink,unpack,unshift,untie,until,use,utime,values,vec,wait,"
    "waitpid,wantarray,warn,while,write,xor,";
// 26 PHP
constexpr const char kLang26[] =
    " __FILE__,__LINE__,BOOL,DOUBLE,INT,STRING,ARRAY,OBJECT,AND,OR,XOR,NOT,AS,BREAK,CASE,"
    "CLASS,CONST,CONTINUE,DECLARE,DEFAULT,DO,ECHO,ELSE,ELSEIF,ENDDECLARE,ENDFOR,ENDFOREACH,"
    "ENDIF,ENDSWITCH,ENDWHILE,EXTENDS,FALSE,FOR,FOREACH,FUNCTION,GLOBAL,IF,INCLUDE,LIST,NEW,"
    "PRINT,REQUIRE,RETURN,STATIC,SWITCH,TRUE,VAR,WHILE,";
// 27 PL1
constexpr const char kLang27[] =
    " act,activate,alloc,allocate,area,abs,acos,addr,aligned,all,any,asin,atan,atand,atanh,"
    "auto,automatic,begin,binary,bin,bit,bool,buf,buffered,builtin,by,byaddr,byvalue,call,"
    "char,character,ceil,close,complex,cond,condition,conv,conversion,copy,cos,cosd,cosh,"
    "cplx,ctl,controlled,date,dcl,declare,decimal,dec,default,def,define,defined,delete,dim,"
    "dimension,direct,display,do,edit,else,empty,end,endfile,endpage,entry,env,environment,"
    "error,exit,exp,external,ext,file,finish,fixed,fixedoverflow,fofl,float,floor,flush,"
    "format,free,from,get,go,goto,hbound,high,if,imag,in,index,init,initial,inline,inout,"
    "input,internal,int,into,key,keyed,keyfrom,keyto,label,lbound,leave,length,like,line,"
    "linesize,list,locate,log,log10,log2,loop,low,main,max,min,mod,name,noconv,nofofl,nolock,"
    "nooverflow,noofl,nosize,nostrg,nosubrg,nozdiv,nozerodivide,nounderflow,nounfl,null,"
    "offset,on,open,options,order,output,overflow,ofl,page,pagesize,parameter,parm,pic,"
    "picture,pointer,ptr,pos,position,precision,prec,prod,program,put,range,read,real,record,"
    "recursive,reentrant,release,rename,repeat,reread,return,returns,reverse,revert,rewrite,"
    "round,search,select,sequential,set,sign,signal,sin,sind,sinh,size,skip,sqrt,static,stop,"
    "stream,string,strg,stringrange,subrg,substr,subscriptrange,sum,sysin,sysprint,system,"
    "tan,tand,tanh,task,then,thread,time,title,to,trunc,translate,type,unal,unaligned,unbuf,"
    "unbuffered,undefinedfile,undf,underflow,ufl,unlock,until,update,upthru,value,var,"
    "varying,varz,wait,when,while,write,zdiv,zerodivide,verify,";
// 28 Progress
constexpr const char kLang28[] =
    " BIN,BYTE,CHAR,CHARACTER,COM-HANDLE,DATE,DATETIME,DATETIME-TZ,DEC,DECIMAL,HANDLE,INT,"
    "INT64,INTEGER,LOG,LOGICAL,LONGCHAR,MEMPTR,RAW,RECID,ROWID,BLOB,CLOB,WIDGET-HANDLE,";
// 29 Python
constexpr const char kLang29[] =
    " and,assert,break,class,continue,def,del,elif,else,except,exec,finally,for,from,global,"
    "if,import,in,is,lambda,not,or,pass,print,raise,return,try,yield,while,";
// 30 REBOL
constexpr const char kLang30[] =
    " about,absolute,add,alias,all,and,any,append,arccosine,arcsine,arctangent,array,as-pair,"
    "ask,at,attempt,back,binary?,bind,bitset?,block?,break,browse,build-tag,caret-to-offset,"
    "catch,change,change-dir,char?,charset,checksum,clean-path,clear,close,comment,"
    "complement,compose,compress,confirm,context,copy,cosine,datatype?,date?,decimal?,"
    "decode-cgi,decompress,default?,dehex,delete,detab,difference,dir?,dirize,disarm,divide,"
    "do,does,echo,either,else,email?,empty?,enbase,entab,equal?,error?,even?,exclude,exists?,"
    "exit,exp,find,first,first?,for,forall,foreach,forever,form,format,forskip,found?,fourth,"
    "free,func,function,function?,get,get-env,get-word?,greater-or-equal?,greater?,halt,"
    "hash?,head,head?,help,if,in-dir,index?,info?,input,input?,insert,integer?,intersect,"
    "issue?,join,last,latin1?,length?,lesser-or-equal?,lesser?,library?,list-dir,list?,"
    "lit-path?,lit-word?,load,log-10,log-2,log-e,logic?,loop,lowercase,make,make-dir,max,"
    "maximum,maximum-of,min,minimum,minimum-of,modified?,mold,money?,multiply,native?,negate,"
    "negative?,next,none?,not,not-equal?,now,number?,object?,odd?,offset?,op?,or,pair?,"
    "paren?,parse,parse-xml,path?,pick,poke,port?,positive?,power,prin,print,probe,protect,"
    "query,quit,random,read,read-io,recycle,reduce,refinement?,reform,rejoin,remainder,"
    "remold,remove,remove-each,rename,repeat,repend,replace,request,request-file,reverse,"
    "round,same?,save,script?,second,secure,select,send,series?,set,set-modes,set-net,"
    "set-path?,set-word?,sine,size?,skip,sort,source,space?,split-path,square-root,"
    "strict-equal?,strict-not-equal?,string?,struct?,subtract,suffix?,switch,tag?,tail,tail?,"
    "tangent,third,throw,time?,to,to-binary,to-bitset,to-block,to-char,to-date,to-decimal,"
    "to-email,to-file,to-get-word,to-hash,to-hex,to-idate,to-image,to-integer,to-issue,"
    "to-list,to-lit-path,to-lit-word,to-local-file,to-logic,to-money,to-none,to-pair,"
    "to-paren,to-path,to-rebol-file,to-refinement,to-set-path,to-set-word,to-string,to-tag,"
    "to-time,to-tuple,to-url,to-word,trace,trim,try,tuple?,type?,unless,unprotect,unset,"
    "unset?,until,update,upgrade,uppercase,url?,usage,use,value?,view,wait,what,what-dir,"
    "while,word?,write,write-io,xor,zero?,";
// 31 REXX
constexpr const char kLang31[] =
    " address,arg,by,call,do,drop,else,end,exit,expose,forever,forward,if,interpret,iterate,"
    "leave,nop,numeric,off,on,options,otherwise,parse,procedure,pull,push,queue,return,say,"
    "select,signal,then,to,trace,until,upper,value,var,when,while,with,abbrev,abs,b2x,bitand,"
    "bitor,bitxor,c2d,c2x,center,centre,charin,charout,chars,compare,condition,copies,d2c,"
    "d2x,datatype,date,delstr,delword,digits,errortext,form,format,fuzz,insert,lastpos,left,"
    "length,linein,lineout,lines,max,min,overlay,pos,queued,random,reverse,right,sign,"
    "sourceline,space,stream,strip,substr,subword,symbol,time,translate,trunc,verify,word,"
    "wordindex,wordlength,wordpos,words,x2b,x2c,x2d,error,failure,halt,novalue,notready,"
    "syntax,scientific,source,version,rc,result,sigl,xrange,";
// 32 RUBY
constexpr const char kLang32[] =
    " alias,and,begin,break,case,class,def,defined?,do,else,elsif,end,ensure,false,for,if,in,"
    "module,next,nil,not,or,redo,rescue,retry,return,self,super,then,true,undef,unless,until,"
    "when,while,yield,BEGIN,END,__FILE__,__LINE__,__ENCODING__,__method__,attr,attr_accessor,"
    "attr_reader,attr_writer,include,extend,require,require_relative,load,private,protected,"
    "public,module_function,raise,loop,lambda,proc,puts,print,p,gets,catch,throw,format,"
    "sprintf,printf,sleep,rand,srand,exit,abort,at_exit,block_given?,binding,caller,eval,"
    "instance_eval,class_eval,define_method,method_missing,respond_to?,send,freeze,frozen?,"
    "dup,clone,inspect,to_s,to_i,to_f,to_a,to_h,to_sym,each,each_with_index,map,collect,"
    "select,reject,detect,inject,reduce,find,sort,sort_by,min,max,sum,count,include?,empty?,"
    "length,size,first,last,push,pop,shift,unshift,join,split,gsub,sub,chomp,chop,strip,"
    "upcase,downcase,capitalize,reverse,keys,values,key?,has_key?,merge,Object,Module,Class,"
    "Kernel,Comparable,Enumerable,Array,Hash,String,Symbol,Integer,Float,Numeric,Range,"
    "Regexp,MatchData,Proc,Method,NilClass,TrueClass,FalseClass,Exception,StandardError,"
    "RuntimeError,ArgumentError,TypeError,NameError,NoMethodError,ZeroDivisionError,IOError,"
    "EOFError,IndexError,KeyError,StopIteration,File,Dir,IO,Time,Struct,Math,GC,ObjectSpace,"
    "Marshal,Thread,Mutex,Queue,Fiber,Signal,Encoding,Random,Rational,Complex,ARGV,ENV,"
    "STDOUT,Process,";
// 33 Smalltalk
constexpr const char kLang33[] =
    " and,at,collect,detect,do,ifFalse,ifTrue,ifTrue:ifFalse,ifFalse:ifTrue,inject,into,isNil,"
    "notNil,or,reject,select,to,timesRepeat,whileTrue,whileFalse,value,printString,printOn,"
    "displayString,displayNl,printNl,new,new:,super,self,thisContext,nil,true,false,class,"
    "category,comment,instanceVariableNames,classVariableNames,poolDictionaries,subclass,"
    "subclass:,instanceVariableNames:,classVariableNames:,package,category:,yourself,Object,"
    "Boolean,True,False,UndefinedObject,Magnitude,Number,Integer,SmallInteger,"
    "LargePositiveInteger,LargeNegativeInteger,Float,Fraction,Character,Date,Time,Collection,"
    "SequenceableCollection,ArrayedCollection,Array,String,Symbol,ByteArray,Interval,"
    "OrderedCollection,SortedCollection,Bag,Set,IdentitySet,Dictionary,IdentityDictionary,"
    "Association,Stream,ReadStream,WriteStream,ReadWriteStream,Transcript,Smalltalk,Behavior,"
    "ClassDescription,Metaclass,Process,ProcessorScheduler,Semaphore,Delay,Exception,Error,"
    "ZeroDivide,MessageNotUnderstood,Point,Rectangle,Random,abs,add,addAll,addFirst,addLast,"
    "allOccurrencesOf,anyOne,asArray,asBag,asCharacter,asFloat,asInteger,asLowercase,"
    "asOrderedCollection,asSet,asSortedCollection,asString,asSymbol,asUppercase,at:put,"
    "at:ifAbsent,atAllPut,basicAt,basicNew,basicSize,between,and:,ceiling,copy,copyFrom,"
    "copyWith,copyWithout,cr,deepCopy,do:separatedBy,doWithIndex,ensure,error,even,first,"
    "floor,gcd,hash,ifEmpty,ifNotEmpty,includes,indexOf,inspect,isEmpty,isNumber,isString,"
    "isSymbol,keys,keysAndValuesDo,last,lcm,max,min,negated,notEmpty,odd,on:do,printString:,"
    "raisedTo,reciprocal,rem,remove,removeAll,removeFirst,removeKey,removeLast,respondsTo,"
    "retry,return,reverse,reversed,rounded,shallowCopy,show,signal,size,sqrt,squared,tab,"
    "truncated,value:,valueWithArguments,values,with,with:collect,withIndexDo,ifNil,ifNotNil,"
    "isKindOf,isMemberOf,perform,perform:with,printOn:,storeString,upTo,upToEnd,next,nextPut,"
    "nextPutAll,contents,reset,skip,peek,atEnd,space,nl,displayString:,instVarAt,"
    "instVarNamed,caseOf,halt,assert,deny,ensure:,ifCurtailed,repeat,timesRepeat:,to:do,"
    "to:by:do,whileTrue:,whileFalse:,and:and,or:or,xor,eqv,not,ifTrue:,ifFalse:,keysDo,"
    "valuesDo,associationsDo,includesKey,detect:ifNone,inject:into,collect:,select:,reject:,"
    "do:,numArgs,selector,arguments,receiver,sender,method,instanceCount,respondsTo:,"
    "isVariable,isClass,isInteger,isFloat,yield,";
// 34 SQL
constexpr const char kLang34[] =
    " 1CE,1OL,ABS,ADD,ALL,ALTER,AND,ANY,AS,ASC,AUTHORIZATION,AVG,BACKUP,BEGIN,BETWEEN,BREAK,"
    "BY,CASCADE,CASE,CHECK,CLOSE,CLUSTERED,COALESCE,COLUMN,COMMIT,COMMITTED,COMPUTE,"
    "CONSTRAINT,CONTINUE,CONVERT,COUNT,CREATE,CROSS,CURRENT,CURRENT_DATE,CURRENT_TIME,"
    "CURRENT_TIMESTAMP,CURRENT_USER,CURSOR,DATABASE,DEALLOCATE,DECLARE,DEFAULT,DELETE,DESC,"
    "DISTINCT,DOUBLE,DROP,ELSE,END,ESCAPE,EXCEPT,EXEC,EXECUTE,EXISTS,EXIT,FETCH,FILE,FOR,"
    "FOREIGN,FROM,FULL,FUNCTION,GOTO,GRANT,GROUP,HAVING,IDENTITY,IF,IN,INDEX,INNER,INSERT,"
    "INTERSECT,INTO,IS,ISOLATION,JOIN,KEY,LEFT,LEVEL,LIKE,LOAD,MAX,MIN,NATIONAL,NOCHECK,"
    "NONCLUSTERED,NOT,NULL,NULLIF,OF,OFF,ON,ONLY,OPEN,OPTION,OR,ORDER,OUTER,OVER,PERCENT,"
    "PLAN,PRECISION,PREPARE,PRIMARY,PRINT,PRIVILEGES,PROC,PROCEDURE,PUBLIC,RAISERROR,READ,"
    "REFERENCES,REPEATABLE,RESTORE,RETURN,REVOKE,RIGHT,ROLLBACK,ROWCOUNT,RULE,SAVE,SCHEMA,"
    "SELECT,SERIALIZABLE,SESSION_USER,SET,SHUTDOWN,SOME,STATISTICS,SUM,SYSTEM_USER,TABLE,"
    "THEN,TO,TOP,TRAN,TRANSACTION,TRIGGER,TRUNCATE,UNCOMMITTED,UNION,UNIQUE,UPDATE,USE,USER,"
    "VALUES,VARYING,VIEW,WHEN,WHERE,WHILE,WITH,WORK,WRAP,";
// 35 VHDL
constexpr const char kLang35[] =
    " abs,access,after,alias,all,and,architecture,array,assert,attribute,begin,block,body,"
    "buffer,bus,case,component,configuration,constant,disconnect,downto,else,elsif,end,"
    "entity,exit,file,for,function,generate,generic,group,guarded,if,impure,in,inertial,"
    "inout,is,label,library,linkage,literal,loop,map,mod,nand,new,next,nor,not,null,of,on,"
    "open,or,others,out,package,port,postponed,procedure,process,pure,range,record,register,"
    "reject,rem,report,return,rol,ror,select,severity,shared,signal,sla,sll,sra,srl,subtype,"
    "then,to,transport,type,unaffected,units,until,use,variable,wait,when,while,with,xnor,"
    "xor,std_logic,std_ulogic,std_logic_vector,bit,bit_vector,boolean,integer,natural,"
    "positive,real,time,string,character,rising_edge,falling_edge,to_integer,x01,x01z,";
// 36 XML
constexpr const char kLang36[] =
    " !DOCTYPE,!ENTITY,!ELEMENT,!ATTLIST,!NOTATION,CDATA,ID,IDREF,IDREFS,ENTITY,ENTITIES,"
    "NMTOKEN,NMTOKENS,#REQUIRED,#IMPLIED,^#FIXED,";
// 18 the script language: the script engine's object vocabulary, and its own words (list 2).
constexpr const char kLang18[] =
    " PBOC,EMV,Reference,GPError,Crypto,GPSystem,Application,GPApplication,GPSecurityDomain,"
    "SecureChannel,GPScp01,GPScp02,GPScp03,GPScp10,GPScp11,GPScp80,Card,Key,Atr,ByteBuffer,"
    "ByteString,TLV,TLVList,LifeCycle,File,HEX,ASCII, ";
// Both Print and print are entries, so the two spellings count as different words. Like kLang18,
// this text ends in a comma and a blank: a caller that splits at commas gets a last piece holding
// only that blank and must be ready to drop it.
constexpr const char kLang18Lan[] =
    " Print,alert,print,var,bool,break,case,catch,const,continue,delete,do,double,else,enum,"
    "extern,false,float,for,goto,if,int,long,new,private,protected,public,return,short,sizeof,"
    "static,switch,this,throw,true,try,uuid,virtual,void,while,function, ";
// 37 the command shell.
constexpr const char kLang37[] =
    " /clear,/atr,/card,/select,/send,select,load,install,delete,set-key,init-update,ext-auth,"
    "auth,DES-ECB,AES-ECB,";
// clang-format on

} // namespace

// Returns a view, not a copy. The arrays have static storage, so the view stays valid for the
// whole run and the caller has nothing to free. The length is found by counting up to the
// terminating zero, which means a zero byte placed inside a list would cut it short. The leading
// blank and the last comma are part of the returned text.
std::string_view BuiltinKeywordText(LanguageId id)
{
    // The ids are fixed numbers that match the suffixes of the arrays, not positions in a table,
    // so gaps do no harm. A new list needs both its array and its own case; with the array alone,
    // its id would still end in the default.
    switch (id) {
    // Id 0 is a real language, so a caller cannot use zero to mean that no language is chosen. The
    // entry tagged follows xor at the end, so the list is not fully alphabetical and a binary
    // search on it would miss words.
    case 0:
        return kLang0;
    // Registers, directives and general instructions are in lower case, while the floating-point
    // mnemonics from F2XM1 to FWAIT are in upper case. A comparison that respects case would
    // therefore find mov but not MOV, and FADD but not fadd.
    case 2:
        return kLang2;
    // The entries use the capitals of the Basic editor, such as ByVal and ReDim. The directives
    // keep their number sign, so #If and If are two separate entries, and #else is the one
    // directive written without a capital.
    case 3:
        return kLang3;
    // Commands with two names have an entry for each, such as md and mkdir, rd and rmdir, ren and
    // rename, or cd and chdir. Nothing derives one from the other, so a new alias must be written
    // out as well.
    case 4:
        return kLang4;
    // Two groups share this list: the language's words in lower case, and type and library names
    // with a capital, from Integer to FileSysHandle. The capital is the only thing that tells the
    // groups apart, so folding the case would lose that difference.
    case 5:
        return kLang5;
    // The logical operators and constants keep their dots, as in .and. and .t., and have no entry
    // without them. A caller that cuts words out of the source must treat the dots as part of the
    // word, or these five entries will never match.
    case 6:
        return kLang6;
    // Many entries contain a hyphen, such as END-IF and WORKING-STORAGE. If a caller took the
    // hyphen as the end of a word, END-IF would be looked up as END and IF, which are both entries
    // themselves, and WORKING-STORAGE would not be found at all.
    case 7:
        return kLang7;
    // This array also feeds id 17, so a word added or removed here changes the Javascript text
    // too. Its first character must remain the single blank, because case 17 skips exactly one
    // character.
    case 8:
        return kLang8;
    // This is a list of its own and takes nothing from the C++ array, so shared words must be
    // maintained in both. The directives include their number sign: #if and if, or #else and else,
    // are separate entries.
    case 9:
        return kLang9;
    // The compiler directives begin with a dollar sign, and $set and $use stand beside plain set
    // and use. Dropping the sign would merge those pairs. The alphabetical order starts over with
    // class after $use, so the list as a whole is not sorted.
    case 10:
        return kLang10;
    // Both current and Current are entries. A caller that folds the case while loading the list
    // would end up with the same word twice, so it must tolerate duplicates or compare with case.
    case 11:
        return kLang11;
    // The dotted operators stand at the end, and .NOT. appears there while plain NOT, the bit
    // function, is listed among the intrinsics. Removing the dots would turn the two into one
    // word. BLOCK sits between .FALSE. and .TRUE., so the tail of the list is not purely
    // operators.
    case 12:
        return kLang12;
    // The language's words are in upper case, but #define and #include are in lower case, with
    // WITH between them. Converting the source word to upper case before the search would
    // therefore miss the two directives.
    case 13:
        return kLang13;
    // Element and attribute names share one list and carry no angle brackets. A word that serves
    // as both, such as title or style, needs only one entry. Names with digits or a hyphen, such
    // as h1 and http-equiv, must be matched whole.
    case 14:
        return kLang14;
    // There is no array for id 15; the text is a literal given on the spot. A string literal has
    // static storage like the arrays, so the returned view stays valid in the same way.
    case 15:
        return "";
    // Java and JSP have separate arrays, and a change to one does not reach the other. They differ
    // in a few entries: strictfp is only here, while null, request, response and session are only
    // in the JSP list.
    case 16:
        return kLang16;
    // The sum kLang8 + 1 points one character into the C++ list and so skips its leading blank.
    // The result begins with a blank, then var,#define,#else and so on, which keeps the format of
    // one blank at the front. Without the + 1, a blank would stand before #define in the middle of
    // the text, and splitting at commas would give an entry that starts with a blank.
    case 17: {
        // Javascript: "var" before the C++ vocabulary.
        static const std::string text = std::string(" var,") + (kLang8 + 1);
        // The returned view points into text, so text has to be static: an ordinary local string
        // would be destroyed on return and leave the view dangling. The string is built on the
        // first call for this id and reused afterwards, and the language guarantees a single
        // initialisation even when several threads arrive together.
        return text;
    }
    // Only the object names are returned here. The language's own words, such as var and function,
    // come from BuiltinKeywordTextLan, so a caller that wants the full vocabulary of this language
    // must ask for both texts.
    case 18:
        return kLang18;
    // This is a complete list rather than an addition to the Java one, so a caller needs no second
    // lookup for the shared words. A word that belongs to both languages has to be edited in both
    // arrays.
    case 19:
        return kLang19;
    // Several entries are only two letters long, such as fn, hd, tl and of. A caller that ignored
    // very short words, or matched beginnings instead of whole words, would miss them or mark the
    // start of longer names.
    case 20:
        return kLang20;
    // The names may hold characters other than letters: LET* stands beside LET, and UNWIND-PROTECT
    // has a hyphen. T is an entry of one letter. A word scanner limited to letters would report
    // LET* as LET and never find UNWIND-PROTECT.
    case 21:
        return kLang21;
    // Reserved words come first in lower case, followed by standard names with a capital, from Abs
    // to Val. The order starts again at the second group, so the list is two sorted-looking runs
    // and not one.
    case 22:
        return kLang22;
    // Entries have a capital first letter and lower case after it, even for compound words such as
    // Dispinterface and Writeonly. Pascal itself ignores case, so source text may spell these
    // words differently, and matching it that way requires a comparison without case.
    case 23:
        return kLang23;
    // The lower-case record is a keyword entry, and the capitalised Record is listed again among
    // the type names, so case matters when the list is loaded. Event and method names keep their
    // inner capitals, as in canArrive and mouseRightDown.
    case 24:
        return kLang24;
    // Underscores are part of a name: __END__ and END are two different entries. Special names are
    // in upper case and the functions in lower case, and a caller must not trim the underscores
    // before it compares.
    case 25:
        return kLang25;
    // The whole list is in upper case, although PHP source usually has these words in lower case
    // and the language accepts either. A search that respects case finds ECHO but not echo, so
    // matching ordinary source depends on the caller ignoring case.
    case 26:
        return kLang26;
    // Long and short forms are listed separately, such as declare and dcl, binary and bin,
    // allocate and alloc, or pointer and ptr. Each form is found only through its own entry, so
    // both must be kept when a word is changed.
    case 27:
        return kLang27;
    // The entries name data types. DATETIME is also the beginning of DATETIME-TZ, and INT of INT64
    // and INTEGER, so a match has to cover the whole entry; stopping at the first fitting
    // beginning would mark only part of the longer word.
    case 28:
        return kLang28;
    // print and exec are listed as keywords, which fits Python 2, where they are statements; in
    // Python 3 they are ordinary functions. The entry while follows yield, so this list is not in
    // strict alphabetical order either.
    case 29:
        return kLang29;
    // The question mark belongs to the name: head and head?, tail and tail?, or input and input?
    // are pairs of separate entries. Hyphens do too, as in to-block. If the scanner ended a word
    // at either character, the test functions would be taken for their plain namesakes.
    case 30:
        return kLang30;
    // Instructions come first, built-in functions follow from abbrev onwards, and the tail adds
    // condition names such as novalue and the special variables rc, result and sigl. The parts are
    // not marked in the text, so a caller cannot give them different colours from this list alone.
    case 31:
        return kLang31;
    // Some words differ only in case or in a closing question mark: begin and BEGIN, class and
    // Class, include and include?. Each is an entry of its own, so both the case and the question
    // mark must survive until the comparison.
    case 32:
        return kLang32;
    // Selectors appear with and without their colon, such as new and new:, and some have a colon
    // inside, such as ifTrue:ifFalse. The comma is the only separator in the text; splitting at
    // colons as well would break these entries apart.
    case 33:
        return kLang33;
    // The first two entries, 1CE and 1OL, begin with a digit, so a caller must not assume that an
    // entry starts with a letter. Names with an underscore are whole words too: CURRENT and
    // CURRENT_DATE are separate entries.
    case 34:
        return kLang34;
    // The reserved words run up to xor and are followed by type and function names such as
    // std_logic and rising_edge. VHDL ignores case in these names while the list is in lower case,
    // so source in capitals matches only if the caller folds its case.
    case 35:
        return kLang35;
    // The marks in front of the names are part of the entries: !DOCTYPE, #REQUIRED and also
    // ^#FIXED with its caret. The text is passed on unchanged, so any treatment of these
    // characters is up to the caller.
    case 36:
        return kLang36;
    // Several commands are listed twice, with and without a slash: /select and select are both
    // entries, as are /send and send. Entries such as set-key and DES-ECB contain a hyphen and
    // must be read as one word.
    case 37:
        return kLang37;
    // Ids without a case end here, for example 1, which the numbering above leaves out, or a
    // number beyond 37. The function neither throws nor reports an unknown id. As the view is made
    // from a literal, its data pointer is not null even here.
    default:
        return "";
    }
}

// Takes no id because it serves language 18 alone: it returns the same text whatever language is
// in use, so the caller has to check the id before adding these words. The array is static, and
// the view is valid for the whole run.
std::string_view BuiltinKeywordTextLan()
{
    return kLang18Lan;
}
